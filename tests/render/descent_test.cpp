// Scene 2, the descent: the group's depth ramp, the lights with their shadows (and the slots
// that are off), and frames of shot 3.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/frame.h"
#include "render/scenes/descent.h"
#include "surface_fixture.h"

namespace {

// Checks the descent scene by direct function results and by rendered output. Every test first
// takes the show and device from builtShow() and looks up scene 2, keeping plain pointers that it
// never frees. The depth and fog tests only compare returned values. The light test has to render
// a frame first, because it then inspects the lights, the uniform list and the shadow maps which
// that frame left in the show.
class Descent : public ::testing::Test {
protected:
    void SetUp() override {
        BuiltShow& b = builtShow();
        show = b.show;
        device = b.device;
        scene = showScene<DescentScene>(2);
    }

    // Reads back one light's whole shadow map, four floats per texel. glReadPixels takes its data
    // from the bound framebuffer, so the bind must come first, and the result is whatever the last
    // rendered frame left there.
    std::vector<float> moments(int32_t light) const {
        const ShadowMaps& m = show->shadowMaps;
        std::vector<float> out(static_cast<size_t>(m.size) * m.size * 4);
        bindFramebuffer(device, {m.framebuffer[light], 0, 0, m.size, m.size});
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glReadPixels(0, 0, m.size, m.size, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
    static bool hasUniform(const UniformList& list, const char* name) {
        for (int32_t i = 0; i < list.count; ++i)
            if (!std::strcmp(list.items[i].name, name)) return true;
        return false;
    }

    Show* show = nullptr;
    GpuDevice* device = nullptr;
    DescentScene* scene = nullptr;
};

// The ramp is linear at 100 units in 60000 ms, so t = 33000 gives -33000 / 600 = -55. From 60000
// on the depth stays at -100, which the case at 90000 checks.
TEST_F(Descent, TheGroupSinksAlongTheRampAndHoldsAtItsEnd) {
    const struct {
        int32_t t;
        float y;
    } cases[] = {{0, 0.0f}, {33000, -55.0f}, {36700, -61.1666667f}, {40400, -67.3333333f},
                 {60000, -100.0f}, {90000, -100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const RigidTransform g = descentGroupPlacement(*scene, c.t);
        EXPECT_NEAR(g.translation.y, c.y, 1e-3f);
        EXPECT_EQ(g.translation.x, 0.0f);
        EXPECT_EQ(g.translation.z, 8.0f);
        // Turned round: its front faces -z.
        EXPECT_NEAR(rotate(g.rotation, {0.0f, 0.0f, 1.0f}).z, -1.0f, 1e-6f);
    }
}

TEST_F(Descent, TheOpenWaterIsSplineElevensFog) {
    const FogParams f = descentFog();
    EXPECT_FLOAT_EQ(f.colour.x, 0.19921875f);
    EXPECT_FLOAT_EQ(f.colour.y, 0.59765625f);
    EXPECT_FLOAT_EQ(f.colour.z, 0.796875f);
    EXPECT_NEAR(f.density, 0.0396881f, 1e-6f);
    EXPECT_FLOAT_EQ(f.volumetricIntensity, 0.01f);
    EXPECT_FLOAT_EQ(f.phaseG, 0.8f);
}

TEST_F(Descent, OnlyTheCausticAndTheLampShineAndCastShadows) {
    // Shot 3 starts at show time 51200 with its scene at 33000, so 53000 is 1800 ms into it: 33000
    // + 1800 = 34800.
    renderShowFrame(53000, false);  // scene time 34800
    const Light* l = scene->lights.lights;
    EXPECT_EQ(l[0].kind, LightKind::Caustic);
    EXPECT_EQ(l[1].kind, LightKind::Lamp);
    EXPECT_NEAR(rotate(l[0].placement.rotation, {0.0f, 0.0f, -1.0f}).y, -1.0f, 1e-6f);
    // The lamp hangs under the group's front, which faces -z.
    const float depth = descentGroupPlacement(*scene, 34800).translation.y;
    // At 34800 the group is at -34800 / 600 = -58, which puts the lamp at y = -59.48 and z = 4.85.
    EXPECT_NEAR(l[1].placement.translation.y, depth - 1.48f, 1e-4f);
    EXPECT_NEAR(l[1].placement.translation.z, 8.0f - 3.15f, 1e-4f);
    EXPECT_LT(rotate(l[1].placement.rotation, {0.0f, 0.0f, -1.0f}).z, -0.9f);
    for (int i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(lightIsOn(l[i]));
        EXPECT_FALSE(lightCastsShadow(l[i]));
    }
    // Slots that are off get no shadow matrix; their samplers still read their own maps.
    const UniformList& u = show->volumetric.march.uniforms;
    EXPECT_TRUE(hasUniform(u, "_J[0]"));
    for (const char* name : {"e_[0]", "e_[1]", "e_[2]", "e_[3]", "e_[4]"})
        EXPECT_TRUE(hasUniform(u, name)) << name;
    for (const char* name : {"_J[2]", "_J[3]", "_J[4]"}) EXPECT_FALSE(hasUniform(u, name)) << name;
    // Their maps stay cleared; the caustic's map holds the group.
    for (int i = 2; i < 5; ++i) {
        const std::vector<float> m = moments(i);
        bool cleared = true;
        // Steps by four floats to visit each texel once; only its first two channels are compared,
        // and exactly, since a cleared texel holds 1.0 unrounded.
        for (size_t k = 0; k < m.size(); k += 4) cleared = cleared && m[k] == 1.0f && m[k + 1] == 1.0f;
        EXPECT_TRUE(cleared) << i;
    }
    const std::vector<float> caustic = moments(0);
    bool occupied = false;
    for (size_t k = 0; k < caustic.size() && !occupied; k += 4) occupied = caustic[k] < 0.99f;
    EXPECT_TRUE(occupied);
}

TEST_F(Descent, ShotThreeIsLitAndMatchesItsReference) {
    for (int32_t t : {51200, 55000, 58599})
        expectLitFrame(renderShowFrame(t, false), "t = " + std::to_string(t));
    expectMatchesReference(renderShowFrame(56000), "descent_56000");
}

}  // namespace
