// Frames of scene 6, the block interior (shots 17 to 23, 25 and 27), and the red glow that rises
// on the disc and the posts from 8 s.
#include <gtest/gtest.h>

#include <vector>

#include "render/frame.h"
#include "render/particles.h"
#include "render/scenes/block.h"
#include "surface_fixture.h"
#include "test_scene.h"

namespace {

TEST(BlockFrames, EveryShotIsLitAndOneMatchesItsReference) {
    const struct {
        int32_t t;
        const char* what;
    } frames[] = {{125500, "shot 17: the third spot still on"},
                  {130000, "shot 18: the searchlights sweeping"},
                  {137000, "shot 19"},
                  {142000, "shot 20: the glow starting"},
                  {152500, "shot 21: the disc's glow"},
                  {155000, "shot 22"},
                  {161000, "shot 23"},
                  {172000, "shot 25: the camera trembling"},
                  {181000, "shot 27"}};
    BlockScene* scene = showScene<BlockScene>(6);
    for (const auto& f : frames) {
        // The reference starts the motes afresh, so it does not depend on what ran before.
        const bool reference = f.t == 152500;
        if (reference) resetParticles(scene->particles);
        const Frame frame = renderShowFrame(f.t, false);
        expectLitFrame(frame, f.what);
        if (reference) expectMatchesReference(frame, "block_152500");
    }
}

class BlockGlow : public ::testing::Test {
protected:
    void SetUp() override {
        BuiltShow& b = builtShow();
        show = b.show;
        scene = showScene<BlockScene>(6);
    }
    // The scene from a fixed camera over the disc, looking down on it and the posts behind.
    std::vector<float> renderAt(int32_t t) {
        const Vec3 eye = {36.5f, 12.0f, 50.0f};
        const CameraState camera = {eye, lookAlong(Vec3{36.5f, 4.0f, 62.0f} - eye), 1.0f};
        const RenderTarget target = {show->mainFramebuffer, 0, 0, show->renderWidth,
                                     show->renderHeight};
        resetParticles(scene->particles);
        scene->render(t, &camera, &target);
        return readSceneColour();
    }
    static double meanRed(const std::vector<float>& rgba) {
        double red = 0.0;
        for (size_t i = 0; i < rgba.size(); i += 4) red += rgba[i];
        return red / static_cast<double>(rgba.size() / 4);
    }
    Show* show = nullptr;
    BlockScene* scene = nullptr;
};

TEST_F(BlockGlow, RedRisesAfterEightSecondsAndTheHalfSpaceLightDrawsNoShadowMap) {
    // The cold spots leave this corner dark in red.
    const double before = meanRed(renderAt(8000));
    const double start = meanRed(renderAt(8001));
    const double risen = meanRed(renderAt(18500));
    EXPECT_NEAR(start, before, 1e-4);  // the glow light starts at zero
    EXPECT_GT(risen, 10.0 * before + 1e-3);

    // Light 3 glows with a cone of pi: its moments stay cleared to (1, 1).
    const Light& glow = scene->lights.lights[3];
    ASSERT_TRUE(lightIsOn(glow));
    const ShadowMaps& maps = show->shadowMaps;
    std::vector<float> moments(static_cast<size_t>(maps.size) * maps.size * 4);
    bindFramebuffer(builtShow().device, {maps.framebuffer[3], 0, 0, maps.size, maps.size});
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, maps.size, maps.size, GL_RGBA, GL_FLOAT, moments.data());
    int64_t drawn = 0;
    for (size_t i = 0; i < moments.size(); i += 4)
        if (moments[i] != 1.0f || moments[i + 1] != 1.0f) ++drawn;
    EXPECT_EQ(drawn, 0);
    // While the spots 0 and 1 draw theirs.
    bindFramebuffer(builtShow().device, {maps.framebuffer[0], 0, 0, maps.size, maps.size});
    gl.glReadPixels(0, 0, maps.size, maps.size, GL_RGBA, GL_FLOAT, moments.data());
    drawn = 0;
    for (size_t i = 0; i < moments.size(); i += 4)
        if (moments[i] < 1.0f) ++drawn;
    EXPECT_GT(drawn, 0);
}

}  // namespace
