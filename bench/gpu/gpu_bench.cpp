// GL calls and CPU time per draw through the device cache, the cost of re-sending a lit
// material's uniforms, program building and the upload of a generated texture set. Run headless:
//   SDL_VIDEODRIVER=offscreen bench/gpu/gpu_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/task_pool.h"
#include "gpu/draw.h"
#include "gpu/gl_recorder.h"
#include "platform/platform.h"

namespace {

// Times draw submission, program building and texture upload on one shared headless window and
// device. Each draw benchmark fills its materials once, times drawMesh in the loop, drains the GPU
// after it, and then passes the same arguments to callsPerDraw, so the recorder's own cost stays
// out of the timing. The program and upload benchmarks rewind the device's table counts on each
// pass and so disturb state the others share. They are registered after the draw benchmarks, which
// therefore run on the tables as the fixture left them.
struct Fixture {
    DisplayWindow* window = nullptr;
    GpuDevice device = {};
    ProgramSet programs = {};
    GpuMesh quad = {}, wide = {};
    RenderTarget small = {}, other = {};
};

// Built by the lambda on the first call and then kept for the life of the process, so the
// benchmarks share one device and whatever state it has cached. Callers fetch it before their
// timed loop, which keeps the set-up out of the figures.
Fixture& fixture() {
    static Fixture* f = [] {
        auto* f = new Fixture;
        f->window = platformCreateWindow(64, 64, 0, 0, 1024, 768, false);
        createDevice(&f->device);
        f->programs.device = &f->device;
        // The body is empty because the call in the condition does the work; the loop ends at the
        // first row for which buildProgram returns false.
        for (int32_t row = 0; buildProgram(&f->programs, row); ++row) {
        }
        f->quad = buildFullScreenQuad(&f->device);
        // The component counts 3, 3, 4 and 2 add up to 12 floats, hence the stride of 48 bytes and
        // the 3 * 12 array. The three vertices are identical, so the triangle has no area and its
        // draws cost little beyond their state changes.
        static const VertexAttribute layout[4] = {{"D_", 3, 3}, {"C_", 3, 3}, {"E_", 4, 3}, {"F_", 2, 3}};
        static float vertices[3 * 12] = {};
        f->wide = {uploadVertexBuffer(&f->device, createVertexBuffer(&f->device), layout, 4, 48, vertices,
                                      sizeof vertices, nullptr, 0),
                   3, 0};
        // The targets are tiny so that filling pixels hardly counts. The two differ in colour
        // format and in viewport (4 x 4 against 2 x 2), so switching between them changes both the
        // framebuffer and the viewport.
        TextureHandle a[2] = {createRenderTargetTexture(&f->device, 4, 4, kFormatR11g11b10f),
                        createRenderTargetTexture(&f->device, 4, 4, kFormatDepth)};
        TextureHandle b[2] = {createRenderTargetTexture(&f->device, 4, 4, kFormatRgba8),
                        createRenderTargetTexture(&f->device, 4, 4, kFormatDepth)};
        f->small = {createFramebuffer(&f->device, a, 2), 0, 0, 4, 4};
        f->other = {createFramebuffer(&f->device, b, 2), 0, 0, 2, 2};
        return f;
    }();
    return *f;
}

// A lit object's uniform list: time, target size, object camera, fog, five lights with
// shadows, and four material textures.
void fillLitUniforms(UniformList& list, const Fixture& f) {
    CameraMatrices camera;
    camera.world = mat4Translation(1, 2, 3);
    camera.view = rigidInverse(camera.world);
    camera.projection = mat4Perspective(1.0f, 16.0f / 9.0f, 0.5f, 1000.0f);
    camera.viewProjection = camera.projection * camera.view;
    Light lights[kLightCount] = {};
    CameraMatrices lightCameras[kLightCount];
    TextureHandle maps[kLightCount];
    for (int i = 0; i < kLightCount; ++i) {
        lights[i].colour = {1, 1, 1};
        lights[i].coneAngle = 1.0f;
        // The lights all reuse the viewing camera: only the length of the uniform list matters
        // here, not the picture.
        lightCameras[i] = camera;
        maps[i] = f.small.framebuffer.index >= 0 ? TextureHandle{0} : kNoTexture;
    }
    appendTimeUniforms(list, 12345);
    appendTargetSizeUniforms(list, 1280, 720);
    appendObjectCameraUniforms(list, camera, mat4Identity());
    appendFogUniforms(list, {0.1f, 0.2f, 0.3f}, 0.01f);
    appendLightUniforms(list, {0.1f, 0.1f, 0.1f}, lights, lightCameras, maps, mat4Identity());
    for (const char* name : {"s_", "t_", "u_", "v_"}) appendUniform(list, uniformTexture(name, TextureHandle{1}));
}

// Calls one draw makes, counted with the recorder outside the timed loop.
double callsPerDraw(Fixture& f, const Material& m, const RenderTarget& t, const RenderState& s,
                    const GpuMesh& mesh, const Material* m2 = nullptr, const RenderTarget* t2 = nullptr,
                    const RenderState* s2 = nullptr, const GpuMesh* mesh2 = nullptr) {
    glRecorderStart();
    // Drops anything counted earlier, so the total covers just the 100 draws below.
    glRecorderClear();
    for (int i = 0; i < 100; ++i) {
        // Without m2 the 100 draws are alike. With it, odd draws take the second set, 50 of each,
        // so t2, s2 and mesh2 must be non-null whenever m2 is.
        bool second = m2 && (i & 1);
        drawMesh(&f.device, second ? *m2 : m, second ? *t2 : t, second ? *s2 : s, second ? *mesh2 : mesh);
    }
    // An average, so it can be fractional: 250 recorded calls give 2.5 per draw.
    double calls = glRecorderCount() / 100.0;
    glRecorderStop();
    return calls;
}

// The lower bound for a draw: material, target, state and mesh repeat exactly, so what remains is
// the cache's comparisons and the draw itself.
void BM_DrawUnchangedState(benchmark::State& state) {
    Fixture& f = fixture();
    Material m;
    m.program = program(f.programs, ProgramId::Copy);
    appendScreenQuadUniforms(m.uniforms);
    for (auto _ : state) drawMesh(&f.device, m, f.small, kStateOverlay, f.quad);
    // Outside the timed loop on purpose: the loop measures the CPU side of issuing draws, and the
    // wait here clears the queue before the counting run.
    gl.glFinish();
    state.counters["gl_calls_per_draw"] = callsPerDraw(f, m, f.small, kStateOverlay, f.quad);
}
BENCHMARK(BM_DrawUnchangedState);

void BM_DrawEveryStateChanging(benchmark::State& state) {
    Fixture& f = fixture();
    Material a, b;
    a.program = program(f.programs, ProgramId::Copy);
    b.program = program(f.programs, ProgramId::Blur);
    // Adds the source, scaled by its alpha, to the target. Material a keeps the blend that
    // Material starts with.
    b.blend = {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE, GL_ONE};
    appendScreenQuadUniforms(a.uniforms);
    appendScreenQuadUniforms(b.uniforms);
    bool flip = false;
    for (auto _ : state) {
        if (flip)
            drawMesh(&f.device, b, f.other, kStateOpaqueTwoSided, f.wide);
        else
            drawMesh(&f.device, a, f.small, kStateOverlay, f.quad);
        flip = !flip;
    }
    gl.glFinish();
    state.counters["gl_calls_per_draw"] =
        callsPerDraw(f, a, f.small, kStateOverlay, f.quad, &b, &f.other, &kStateOpaqueTwoSided, &f.wide);
}
BENCHMARK(BM_DrawEveryStateChanging);

void BM_DrawLitMaterial(benchmark::State& state) {
    Fixture& f = fixture();
    Material m;
    m.program = program(f.programs, ProgramId::Copy);
    // Filled once before the loop, so the timing covers sending the list and not building it.
    fillLitUniforms(m.uniforms, f);
    for (auto _ : state) drawMesh(&f.device, m, f.small, kStateOpaque, f.quad);
    gl.glFinish();
    state.counters["uniforms"] = m.uniforms.count;
    state.counters["gl_calls_per_draw"] = callsPerDraw(f, m, f.small, kStateOpaque, f.quad);
}
BENCHMARK(BM_DrawLitMaterial);

void BM_BuildWrittenPrograms(benchmark::State& state) {
    Fixture& f = fixture();
    // A separate set on the same device, so the handles held in the fixture's own set are not
    // overwritten.
    ProgramSet set = {&f.device, {}};
    int built = 0;
    for (auto _ : state) {
        f.device.programs.count = 0;  // the table holds 256; reuse it
        built = 0;
        // The comparison adds 1 for each row that ended with a valid handle, so the count can be
        // lower than the number of rows.
        for (int32_t row = 0; buildProgram(&set, row); ++row) built += set.programs[row].index >= 0;
        gl.glFinish();
    }
    state.counters["programs"] = built;
}
BENCHMARK(BM_BuildWrittenPrograms)->Unit(benchmark::kMillisecond);

// One recipe's upload: four RGBA outputs from a 16-channel image, with mipmaps.
void BM_UploadTextureSet(benchmark::State& state) {
    Fixture& f = fixture();
    int32_t size = static_cast<int32_t>(state.range(0));
    std::vector<float> pixels(static_cast<size_t>(size) * size * 16);
    // Values run from 0 to 1 and wrap after 1021 entries. As 1021 is not a multiple of the 16
    // channels, a channel keeps varying from texel to texel instead of repeating one value.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 1021) / 1020.0f;
    TextureImage image = {size, size, 16, pixels.data()};
    const int32_t channels[4] = {4, 4, 4, 4};
    TextureHandle indices[kTexturesPerSet];
    for (auto _ : state) {
        f.device.textures.count = 8;  // keep the table from filling up
        // Conversion is inside the timed part, so the result is conversion, upload and the wait
        // for GL together.
        ConvertedTextureSet set = convertTextureSet(image, channels, 4);
        uploadConvertedSet(&f.device, set, indices);
        gl.glFinish();
    }
}
BENCHMARK(BM_UploadTextureSet)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The window is created by the first benchmark that calls fixture(), so setting this at the
    // top of main is early enough.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless told otherwise
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
