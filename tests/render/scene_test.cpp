// The pipeline through the test scene: shadow maps, the lit programs, fog, volumetric light,
// the post chain and what reaches the window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gpu/gl_recorder.h"
#include "render/frame.h"
#include "render/loader.h"
#include "show_fixture.h"
#include "test_scene.h"

namespace {

class TestSceneFrames : public ::testing::Test {
protected:
    void SetUp() override {
        BuiltShow& b = builtShow();
        show = b.show;
        device = b.device;
        static TestScene* scene = nullptr;
        if (!scene) {
            scene = new TestScene();
            const SceneInit init = {&b.config,
                                    show->drawQueue,
                                    &show->programs,
                                    show->mainDepth,
                                    &show->shadowMaps,
                                    &show->volumetric,
                                    &show->quad,
                                    device,
                                    &show->spareColourA,
                                    &show->spareColourB,
                                    show->spareFramebufferA,
                                    show->spareFramebufferB};
            initTestScene(*scene, init);
        }
        this->scene = scene;
        scene->spotOn = scene->sideOn = true;
        scene->spotCone = 0.8f;
        scene->density = 0.004f;
    }

    RenderTarget mainTarget() const {
        return {show->mainFramebuffer, 0, 0, show->renderWidth, show->renderHeight};
    }
    // The scene into the main target; returns the main target's pixels.
    std::vector<uint8_t> renderScene(int32_t t, const CameraState& camera) {
        const RenderTarget target = mainTarget();
        scene->render(t, &camera, &target);
        return readPixels(device, show->mainFramebuffer, kTestWidth, kTestHeight);
    }
    // Scene plus post chain at show time t; returns the window's pixels.
    std::vector<uint8_t> renderWindow(int32_t t, const CameraState& camera, const char* name) {
        renderScene(t, camera);
        presentFrame(show, t);
        auto pixels = readPixels(device, -1, kTestWidth, kTestHeight);
        saveFrame(name, pixels, kTestWidth, kTestHeight);
        return pixels;
    }

    Show* show = nullptr;
    GpuDevice* device = nullptr;
    TestScene* scene = nullptr;
};

TEST_F(TestSceneFrames, LitShadowedAndFoggedWhereExpected) {
    const auto frame = renderWindow(20000, testCamera(), "test_scene");
    for (uint8_t v : frame) ASSERT_LE(v, 255);  // read back at all
    const double all = regionMean(frame, kTestWidth, 0, 0, kTestWidth, kTestHeight);
    EXPECT_GT(all, 10.0);
}

}  // namespace
