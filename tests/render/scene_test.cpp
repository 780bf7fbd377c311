// The pipeline through the test scene: shadow maps, the lit programs, absorption, volumetric
// light, the post chain and what reaches the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gpu/gl_recorder.h"
#include "render/frame.h"
#include "render/loader.h"
#include "show_fixture.h"
#include "test_scene.h"

namespace {

struct Pixel {
    int32_t x, y;  // from the bottom-left
};

class TestSceneFrames : public ::testing::Test {
protected:
    void SetUp() override {
        BuiltShow& b = builtShow();
        show = b.show;
        device = b.device;
        static TestScene* shared = nullptr;
        if (!shared) {
            shared = new TestScene();
            shareSceneResources(*shared, sceneResources(show));
            initTestScene(*shared);
        }
        scene = shared;
        scene->spotOn = scene->sideOn = true;
        scene->spotCone = 0.8f;
        scene->spotUp = false;
        scene->density = 0.004f;
        scene->volumetricIntensity = 0.01f;
    }

    RenderTarget mainTarget() const {
        return {show->mainFramebuffer, 0, 0, show->renderWidth, show->renderHeight};
    }
    // The scene into the main target; returns the main target's pixels.
    std::vector<uint8_t> renderScene(int32_t t, const char* name = nullptr) {
        const RenderTarget target = mainTarget();
        const CameraState camera = testCamera();
        scene->render(t, &camera, &target);
        auto pixels = readPixels(device, show->mainFramebuffer, kTestWidth, kTestHeight);
        if (name) saveFrame(name, pixels, kTestWidth, kTestHeight);
        return pixels;
    }
    // Where a world point lands in the frame.
    static Pixel project(Vec3 p) {
        const float aspect = static_cast<float>(kTestWidth) / static_cast<float>(kTestHeight);
        const CameraMatrices m = buildCameraMatrices(testCamera(), aspect, 0.5f, 400.0f);
        const Vec4 c = m.viewProjection * vec4(p, 1.0f);
        return {static_cast<int32_t>((c.x / c.w * 0.5f + 0.5f) * kTestWidth),
                static_cast<int32_t>((c.y / c.w * 0.5f + 0.5f) * kTestHeight)};
    }
    // Mean brightness of the 3 x 3 pixels around a world point on the floor.
    static double floorAt(const std::vector<uint8_t>& frame, float x, float z) {
        const Pixel p = project({x, 0.1f, z});
        return regionMean(frame, kTestWidth, p.x - 1, p.y - 1, p.x + 2, p.y + 2);
    }

    Show* show = nullptr;
    GpuDevice* device = nullptr;
    TestScene* scene = nullptr;
};

// One show build per test process is the expensive part: each test looks at several things.
TEST_F(TestSceneFrames, LitShadowedAbsorbedAndFilledWithLightWhereExpected) {
    scene->sideOn = false;
    const auto frame = renderScene(20000, "scene_spot");
    // The object group floats 3 units up at (6.5, 9) under the light 40 units up: its shadow
    // falls at (7.0, 9.7). The same distance from the light's axis, turned, nothing shadows.
    const double shadowed = floorAt(frame, 7.0f, 9.7f);
    const double lit = floorAt(frame, 9.7f, -7.0f);
    const double outside = floorAt(frame, 24.0f, 4.0f);  // beyond the cone's rim
    EXPECT_GT(lit, 60.0);
    EXPECT_LT(shadowed, 0.5 * lit);
    EXPECT_LT(outside, 0.25 * lit);

    // Absorption darkens with distance.
    scene->volumetricIntensity = 0.0f;
    scene->density = 0.0f;
    const auto clear = renderScene(20000);
    scene->density = 0.03f;
    const auto murky = renderScene(20000, "scene_murky");
    // Floor in the spot near the camera and far from it, both in plain view.
    const double nearRatio = floorAt(murky, 3.0f, 11.0f) / floorAt(clear, 3.0f, 11.0f);
    const double farRatio = floorAt(murky, 6.0f, -9.0f) / floorAt(clear, 6.0f, -9.0f);
    EXPECT_LT(nearRatio, 0.95);
    EXPECT_LT(farRatio, nearRatio * 0.9);

    // Volumetric light fills the cone in the water.
    scene->density = 0.004f;
    const auto dry = renderScene(20000);
    scene->volumetricIntensity = 0.02f;
    const auto shafts = renderScene(20000, "scene_shafts");
    // Above the floor inside the cone (over the column) and outside it.
    const Pixel in = project({4.0f, 18.0f, 0.0f});
    const Pixel out = project({-30.0f, 18.0f, -30.0f});
    const double gainIn = regionMean(shafts, kTestWidth, in.x - 1, in.y - 1, in.x + 2, in.y + 2) -
                          regionMean(dry, kTestWidth, in.x - 1, in.y - 1, in.x + 2, in.y + 2);
    const double gainOut = regionMean(shafts, kTestWidth, out.x - 1, out.y - 1, out.x + 2, out.y + 2) -
                           regionMean(dry, kTestWidth, out.x - 1, out.y - 1, out.x + 2, out.y + 2);
    EXPECT_GT(gainIn, 4.0);
    EXPECT_LT(gainOut, 0.25 * gainIn);

    // A cone that meets no view ray adds nothing; a cone of a half space (cos <= 0) is marched
    // along the whole ray, so the air outside the narrow cone fills too.
    scene->spotUp = true;
    scene->volumetricIntensity = 0.0f;
    const auto upDry = renderScene(20000);
    scene->volumetricIntensity = 0.02f;
    EXPECT_EQ(renderScene(20000), upDry);
    scene->spotUp = false;
    scene->spotCone = kPi;
    scene->volumetricIntensity = 0.0f;
    const auto wideDry = renderScene(20000);
    scene->volumetricIntensity = 0.02f;
    const auto wide = renderScene(20000, "scene_wide_shafts");
    EXPECT_GT(regionMean(wide, kTestWidth, out.x - 1, out.y - 1, out.x + 2, out.y + 2) -
                  regionMean(wideDry, kTestWidth, out.x - 1, out.y - 1, out.x + 2, out.y + 2),
              2.0);
}

TEST_F(TestSceneFrames, LightsOffOrAsWideAsAHalfSpaceDrawNoShadowMap) {
    scene->sideOn = false;
    renderScene(20000);
    // The working material holds the last item drawn in the colour pass.
    std::vector<std::string> names;
    const UniformList& u = show->drawQueue->working.uniforms;
    for (int32_t i = 0; i < u.count; ++i) names.push_back(u.items[i].name);
    auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("_J[0]"));
    EXPECT_TRUE(has("e_[0]"));
    EXPECT_TRUE(has("_B[1]"));
    EXPECT_TRUE(has("_E[1]"));
    EXPECT_FALSE(has("_J[1]"));
    EXPECT_FALSE(has("_J[4]"));
    // The dark slot's sampler reads its own (cleared) map, not what an earlier draw left bound.
    EXPECT_TRUE(has("e_[1]"));

    for (const float cone : {0.8f, kPi}) {
        scene->spotCone = cone;
        glRecorderStart();
        glRecorderClear();
        renderScene(20000);
        glRecorderStop();
        // The moments map of the spot: drawn into, or still cleared to (1, 1).
        const auto moments =
            readPixels(device, show->shadowMaps.framebuffer[0], show->shadowMaps.size,
                       show->shadowMaps.size);
        const double centre = regionMean(moments, show->shadowMaps.size, 255, 255, 257, 257, 0);
        if (cone < kPi) {
            EXPECT_LT(centre, 255.0);
        } else {
            EXPECT_EQ(centre, 255.0);
        }
        // Moments of light 1 (off) stay cleared either way.
        const auto off = readPixels(device, show->shadowMaps.framebuffer[1], show->shadowMaps.size,
                                    show->shadowMaps.size);
        EXPECT_EQ(regionMean(off, show->shadowMaps.size, 0, 0, 512, 512, 1), 255.0);
    }
}

TEST_F(TestSceneFrames, PostChainFadesAntialiasesAndVignettes) {
    renderScene(20000);
    presentFrame(show, 20000);
    const auto shown = readPixels(device, kWindowFramebuffer, kTestWidth, kTestHeight);
    saveFrame("window", shown, kTestWidth, kTestHeight);
    EXPECT_GT(regionMean(shown, kTestWidth, 0, 0, kTestWidth, kTestHeight), 40.0);

    renderScene(0);
    presentFrame(show, 0);  // fade 0 at t = 0
    const auto faded = readPixels(device, kWindowFramebuffer, kTestWidth, kTestHeight);
    // Only the dither (at most 10/255) survives the gain of 0.
    for (size_t i = 0; i < faded.size(); i += 4)
        ASSERT_LE(std::max({faded[i], faded[i + 1], faded[i + 2]}), 10) << i / 4;

    // Antialiasing smooths edges and never blackens an edge pixel.
    renderScene(20000);
    presentFrame(show, 20000);
    const PostChain& post = show->post;
    const auto composite = readPixels(device, post.composite.framebuffer, kTestWidth, kTestHeight);
    const auto smoothed = readPixels(device, post.antialias.framebuffer, kTestWidth, kTestHeight);
    int32_t blackened = 0, changed = 0;
    for (size_t i = 0; i < composite.size(); i += 4) {
        const int before = composite[i] + composite[i + 1] + composite[i + 2];
        const int after = smoothed[i] + smoothed[i + 1] + smoothed[i + 2];
        if (before > 150 && after < 30) ++blackened;
        if (std::abs(before - after) > 45) ++changed;
    }
    EXPECT_EQ(blackened, 0);
    EXPECT_GT(changed, 0);  // edges are smoothed

    // The vignette leaves the centre and darkens the corners. A flat scene, no bloom or
    // streaks: the composite is the tone curve of the clear colour.
    const RenderTarget target = mainTarget();
    const float v = 0.02f;
    clearTarget(device, target, v, v, v);
    const Vec3 zero = {0, 0, 0}, one = {1, 1, 1};
    runPostChain(show->post, 20000, show->mainColour, zero, one, one, zero, zero, one, one);
    const auto c = readPixels(device, show->post.composite.framebuffer, kTestWidth, kTestHeight);
    auto f = [](double x) {
        const double A = 0.15, B = 0.5, C = 0.1, D = 0.2, E = 0.02, F = 0.3;
        return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
    };
    // R11G11B10F keeps 0.02 to within its 6-bit mantissa.
    const double expected = 255.0 * std::pow(f(10.0 * v) / f(11.2), 1.0 / 2.2);
    const double centre = regionMean(c, kTestWidth, kTestWidth / 2, kTestHeight / 2,
                                     kTestWidth / 2 + 1, kTestHeight / 2 + 1, 0);
    EXPECT_NEAR(centre, expected, 2.0);
    const double corner = regionMean(c, kTestWidth, 0, 0, 1, 1, 0);
    EXPECT_LT(corner, centre - 5.0);
}

// Every pass that reads a full-screen image past its edge reads the edge texel, so the outer
// rows and columns of a flat bright frame match their neighbours (a black border would darken
// them through the bloom, the streaks and the antialias taps).
TEST_F(TestSceneFrames, EdgesOfAFlatFrameMatchTheirNeighbours) {
    const float v = 0.3f;
    clearTarget(device, mainTarget(), v, v, v);
    const Vec3 one = {1, 1, 1}, half = {0.5f, 0.5f, 0.5f}, zero = {0, 0, 0};
    runPostChain(show->post, 20000, show->mainColour, one, half, half, one, zero, one, one);
    const auto shown = readPixels(device, kWindowFramebuffer, kTestWidth, kTestHeight);
    const int32_t w = kTestWidth, h = kTestHeight;
    // Means over a whole line cancel the dither; the vignette falls smoothly towards the edge,
    // so the edge line continues the straight line through the next two.
    struct Line { const char* name; int32_t x0, y0, x1, y1, dx, dy; };
    const Line lines[] = {{"left", 0, 0, 1, h, 1, 0},   {"right", w - 1, 0, w, h, -1, 0},
                          {"bottom", 0, 0, w, 1, 0, 1}, {"top", 0, h - 1, w, h, 0, -1}};
    for (const Line& l : lines) {
        auto lineMean = [&](int32_t k) {
            return regionMean(shown, w, l.x0 + k * l.dx, l.y0 + k * l.dy, l.x1 + k * l.dx,
                              l.y1 + k * l.dy);
        };
        const double edge = lineMean(0), next = lineMean(1), after = lineMean(2);
        EXPECT_GT(next, 60.0) << l.name;
        EXPECT_NEAR(edge, 2.0 * next - after, 1.0) << l.name;
    }
}

}  // namespace

// Blur passes whose step is zero only copy: they are left out, the others still ping-pong and
// the result lands in texture A, with the same picture up to a copy's rounding.
TEST(BlurChainPasses, ZeroStepsAreSkippedAndTheResultEndsInA) {
    BuiltShow& b = builtShow();
    GpuDevice* device = b.device;
    const int32_t w = 24, h = 16;
    std::vector<uint8_t> pattern(size_t(w) * h * 4);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t((i * 37) % 251);
    const TextureHandle source = defineTexture(device, createTexture(device), w, h, kFormatRgba8,
                                         pattern.data(), kSamplingRenderTarget);
    BlurChain chain;
    initBlurChain(chain, device, w, h, b.show->quad, b.show->programs.programs[1], kNoTexture,
                  kNoTexture, kFormatRgba8);
    struct Case {
        int32_t countH, countV, draws;
        bool inPlace;
    } cases[] = {{3, 10, 13, false}, {2, 2, 4, false}, {0, 3, 4, false}, {3, 3, 6, true}, {2, 3, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.countH << " x " << c.countV << (c.inPlace ? " in place" : ""));
        if (c.inPlace) blurIterations(chain, source, 1, 1);  // something in A to blur
        const TextureHandle from = c.inPlace ? chain.textureA : source;
        glRecorderStart();
        glRecorderClear();
        blurIterations(chain, from, c.countH, c.countV);
        glRecorderStop();
        EXPECT_EQ(glRecorderCountOf("glDrawArrays"), c.draws);
        EXPECT_EQ(device->currentFramebuffer, chain.framebufferA);
    }

    // The same picture as every pass run as written (steps of zero included), within one level.
    blurIterations(chain, source, 3, 10);
    const std::vector<uint8_t> skipped = readPixels(device, chain.framebufferA, w, h);
    RenderTarget a = {chain.framebufferA, 0, 0, w, h}, bt = {chain.framebufferB, 0, 0, w, h};
    TextureHandle input = source;
    for (int32_t i = 0; i < 10; ++i) {
        for (int32_t pass = 0; pass < 2; ++pass) {
            Material& m = chain.material;
            m.uniforms.count = 0;
            appendScreenQuadUniforms(m.uniforms);
            appendUniform(m.uniforms, uniformTexture("s_", input));
            const float step = float(i + 1) * float(pass == 0 ? i < 3 : 1);
            appendUniform(m.uniforms, pass == 0 ? uniformVec2("_m", step / float(w), 0.0f)
                                                : uniformVec2("_m", 0.0f, step / float(h)));
            drawMesh(device, m, pass == 0 ? bt : a, kStateOverlay, chain.quad);
            input = pass == 0 ? chain.textureB : chain.textureA;
        }
    }
    const std::vector<uint8_t> full = readPixels(device, chain.framebufferA, w, h);
    int worst = 0;
    for (size_t i = 0; i < full.size(); ++i) worst = std::max(worst, std::abs(int(full[i]) - int(skipped[i])));
    EXPECT_LE(worst, 1);
}
