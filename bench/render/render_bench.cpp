// The content build by quality, phase by phase, and one frame of the pipeline's test scene
// (shadow maps, colour pass, volumetric light, post chain): GL calls and time. Run headless:
//   SDL_VIDEODRIVER=offscreen bench/render/render_bench
#include <benchmark/benchmark.h>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "gpu/gl_recorder.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/show.h"
#include "shell/settings.h"
#include "tests/render/test_scene.h"
#include "tools/headless/headless_show.h"

namespace {

DisplayWindow* window(int32_t w, int32_t h) {
    return openHeadlessWindow(w, h);
}

DisplayConfig config(int32_t w, int32_t h, int32_t quality) {
    return windowedConfig(w, h, quality);
}

// A fresh device each time (its tables hold one build); GL objects of earlier builds stay in
// the context until the process ends.
Show* build(const DisplayConfig& c) {
    return buildShow(createHeadlessDevice(), c);
}

void BM_ContentBuild(benchmark::State& state) {
    const int32_t quality = static_cast<int32_t>(state.range(0));
    window(1280, 720);
    const DisplayConfig c = config(1280, 720, quality);
    ContentBuildTimes sum = {};
    for (auto _ : state) {
        Show* show = build(c);
        const ContentBuildTimes& t = contentBuildTimes();
        sum.programs += t.programs;
        sum.meshes += t.meshes;
        sum.textures += t.textures;
        sum.rest += t.rest;
        sum.warmUp += t.warmUp;
        sum.textureUpload += t.textureUpload;
        sum.textureWait += t.textureWait;
        sum.generatorStall += t.generatorStall;
        sum.texturesGenerated += t.texturesGenerated;
        sum.meshWait += t.meshWait;
        destroyShow(show);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["programs_s"] = sum.programs / n;
    state.counters["meshes_s"] = sum.meshes / n;
    state.counters["textures_s"] = sum.textures / n;
    state.counters["rest_s"] = sum.rest / n;
    state.counters["warm_up_s"] = sum.warmUp / n;
    // Where the texture work waited: uploads (in any phase), the GL thread waiting for a set,
    // the generator waiting for room, and when the last set was ready.
    state.counters["upload_s"] = sum.textureUpload / n;
    state.counters["set_wait_s"] = sum.textureWait / n;
    state.counters["generator_stall_s"] = sum.generatorStall / n;
    state.counters["sets_ready_s"] = sum.texturesGenerated / n;
    state.counters["mesh_wait_s"] = sum.meshWait / n;
    state.SetLabel(quality == 0 ? "Low" : quality == 1 ? "Medium" : "High");
}
BENCHMARK(BM_ContentBuild)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One frame of the test scene at 320 x 180, "Low": the scene with its two shadow maps and
// volumetric light, then the post chain into the window.
void BM_TestSceneFrame(benchmark::State& state) {
    window(1280, 720);
    static Show* show = nullptr;
    static TestScene scene;
    static DisplayConfig c = config(320, 180, 0);
    if (!show) {
        show = build(c);
        shareSceneResources(scene, sceneResources(show));
        initTestScene(scene);
    }
    const RenderTarget target = {show->mainFramebuffer, 0, 0, c.renderWidth, c.renderHeight};
    const CameraState camera = testCamera();
    // The first frame compiles the drivers' shader variants; not part of the measure.
    scene.render(20000, &camera, &target);
    presentFrame(show, 20000);
    gl.glFinish();
    int64_t calls = 0, sceneCalls = 0;
    for (auto _ : state) {
        glRecorderStart();
        glRecorderClear();
        scene.render(20000, &camera, &target);
        sceneCalls += glRecorderCount();
        presentFrame(show, 20000);
        calls += glRecorderCount();
        glRecorderStop();
        gl.glFinish();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["gl_calls"] = static_cast<double>(calls) / n;
    state.counters["gl_calls_scene"] = static_cast<double>(sceneCalls) / n;
    state.counters["gl_calls_post"] = static_cast<double>(calls - sceneCalls) / n;
}
BENCHMARK(BM_TestSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
