// Scene 6, the block interior: which lights are on when, the sweeping searchlights, the glow
// light of the disc, the cube's flicker, the medium and the tremble after 19.5 s.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/spline.h"
#include "render/scenes/block.h"

namespace {

class BlockRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildStaticSplines(); }
    static LightSet lightsAt(int32_t t) {
        LightSet lights = {};
        return setBlockLights(lights, t);
    }
};

TEST_F(BlockRules, LightsOnByTime) {
    const struct {
        int32_t t;
        bool on[5];
    } cases[] = {
        {0, {true, true, true, false, false}},      {2999, {true, true, true, false, false}},
        {3000, {true, true, false, false, false}},  {4499, {true, true, false, false, false}},
        {4500, {true, true, false, true, true}},    {6000, {true, true, false, true, true}},
        {7100, {true, true, false, true, true}},    {8000, {true, true, false, false, false}},
        {8001, {true, true, false, false, false}},  // the glow starts at zero
        {12000, {true, true, false, true, false}},  {26000, {true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const LightSet lights = lightsAt(c.t);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(lightIsOn(lights.lights[i]), c.on[i]) << "light " << i;
    }
}

TEST_F(BlockRules, ColdSpotsKeepTheirColoursNormalisedByTheirCones) {
    const LightSet lights = lightsAt(15000);
    const float n0 = 2.0f / (1.0f - std::cos(0.5f * 0.43633232f));
    EXPECT_NEAR(lights.lights[0].colour.z, 12.0f * n0, 1e-3f * 12.0f * n0);
    const float n1 = 2.0f / (1.0f - std::cos(0.5f * 0.69813174f));
    EXPECT_NEAR(lights.lights[1].colour.y, 5.0f * n1, 1e-3f * 5.0f * n1);
    EXPECT_EQ(lights.lights[0].kind, LightKind::Spot);
    EXPECT_EQ(lights.lights[1].kind, LightKind::Spot);
}

// Where a light's axis comes down to height y.
static Vec3 axisAtHeight(const Light& light, float y) {
    const Vec3 from = light.placement.translation;
    const Vec3 dir = rotate(light.placement.rotation, {0.0f, 0.0f, -1.0f});
    return from + dir * ((y - from.y) / dir.y);
}

TEST_F(BlockRules, TheSpotsLookIntoTheBlock) {
    const LightSet lights = lightsAt(1000);
    // The narrow third spot at the figure and the cube over the disc.
    const Vec3 third = axisAtHeight(lights.lights[2], 10.0f);
    EXPECT_NEAR(third.x, 36.5f, 2.0f);
    EXPECT_NEAR(third.z, 71.0f, 2.0f);
    // The two cold spots come down inside the block's footprint (0..73 x 0..127) at its
    // floor, the first near the disc.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Vec3 floor = axisAtHeight(lights.lights[i], 4.0f);
        EXPECT_GT(floor.x, 0.0f);
        EXPECT_LT(floor.x, 73.0f);
        EXPECT_GT(floor.z, 0.0f);
        EXPECT_LT(floor.z, 127.0f);
    }
    const Vec3 first = axisAtHeight(lights.lights[0], 4.0f);
    EXPECT_LT(length(Vec3{first.x - 36.5f, 0.0f, first.z - 59.0f}), 10.0f);
}

TEST_F(BlockRules, SearchlightsSweepFromAToBTheSecondAhead) {
    const LightSet start = lightsAt(4500);
    const LightSet end = lightsAt(7999);
    // Both move from x = 60 towards x = 10 at height 80.
    EXPECT_NEAR(start.lights[3].placement.translation.x, 60.0f - 50.0f * 0.25f, 1e-3f);
    EXPECT_NEAR(start.lights[4].placement.translation.x, 60.0f - 50.0f * 0.375f, 1e-3f);
    EXPECT_FLOAT_EQ(end.lights[3].placement.translation.y, 80.0f);
    EXPECT_NEAR(end.lights[4].placement.translation.x, 10.0f, 1e-4f);  // k(t + 500) saturated
    EXPECT_EQ(start.lights[3].kind, LightKind::Lamp);
    // Same colour for both, spline 31 scaled by the smoothed switch of spline 32.
    EXPECT_EQ(start.lights[3].colour.x, start.lights[4].colour.x);
    const LightSet full = lightsAt(5472);
    const float norm = 2.0f / (1.0f - std::cos(0.5f * 0.2617994f));
    const Vec3 c = evaluateColour(staticSpline(31), 0.0f) * norm;
    EXPECT_NEAR(full.lights[3].colour.z, c.z, 1e-3f * c.z);
    EXPECT_LT(start.lights[3].colour.z, full.lights[3].colour.z);
}

TEST_F(BlockRules, GlowLightRisesFromZeroAndHalfASpaceDoublesIt) {
    const LightSet first = lightsAt(8001);
    EXPECT_EQ(first.lights[3].colour.x, 0.0f);
    const LightSet full = lightsAt(18500);
    const Light& glow = full.lights[3];
    // s = 0.08 x 32 = 2.56, doubled by the cone of pi.
    EXPECT_NEAR(glow.colour.x, 5.12f, 1e-4f);
    EXPECT_NEAR(glow.colour.y, 5.12f * 0.0281f, 1e-5f);
    EXPECT_NEAR(glow.colour.z, 5.12f * 0.002f, 1e-6f);
    EXPECT_FLOAT_EQ(glow.coneAngle, kPi);
    EXPECT_FLOAT_EQ(glow.placement.translation.x, 36.5f);
    EXPECT_FLOAT_EQ(glow.placement.translation.z, 59.0f);
    // Facing up from below the disc.
    EXPECT_NEAR(rotate(glow.placement.rotation, {0.0f, 0.0f, -1.0f}).y, 1.0f, 1e-6f);
    EXPECT_FALSE(lightCastsShadow(glow));
    EXPECT_FALSE(lightIsOn(full.lights[4]));
    // Halfway: u = 0.5, s = 0.08 x 0.5 x 4.
    EXPECT_NEAR(lightsAt(14000).lights[3].colour.x, 2.0f * 0.16f, 1e-4f);
}

TEST_F(BlockRules, MediumOfSpline29WithAForwardPhaseWhileTheThirdSpotIsOn) {
    const FogParams early = blockFog(2999);
    EXPECT_FLOAT_EQ(early.colour.x, 0.3984375f);
    EXPECT_NEAR(early.density, 0.19921875f * 0.19921875f, 1e-7f);
    EXPECT_FLOAT_EQ(early.volumetricIntensity, 0.05f);
    EXPECT_FLOAT_EQ(early.phaseG, 0.8f);
    EXPECT_FLOAT_EQ(blockFog(3000).phaseG, 0.55f);
}

TEST_F(BlockRules, CubeFlickersRedFromSpline33) {
    EXPECT_EQ(blockCubeEmissive(4000).x, 0.0f);
    const Vec3 peak = blockCubeEmissive(9984);
    EXPECT_FLOAT_EQ(peak.x, 3.0f);
    EXPECT_FLOAT_EQ(peak.y, 0.03f);
    EXPECT_EQ(peak.z, 0.0f);
    EXPECT_LT(blockCubeEmissive(10100).x, 0.02f);  // the flicker's dark gap
}

TEST_F(BlockRules, CameraTremblesFrom19501) {
    const CameraState camera = {{35.5f, 12.0f, 54.4f}, normalize(Quat{0.0f, 0.9f, -0.05f, -0.03f}),
                                1.0f};
    for (const int32_t t : {0, 12000, 19500}) {
        const CameraState c = blockCamera(camera, t);
        EXPECT_EQ(c.rotation.x, camera.rotation.x) << t;
        EXPECT_EQ(c.rotation.y, camera.rotation.y) << t;
    }
    for (const int32_t t : {19501, 19555, 24321, 25987}) {
        const CameraState c = blockCamera(camera, t);
        EXPECT_EQ(c.position.y, camera.position.y);
        EXPECT_TRUE(c.rotation.x != camera.rotation.x || c.rotation.z != camera.rotation.z) << t;
        EXPECT_NEAR(dot(c.rotation, camera.rotation), 1.0f, 1e-4f);
    }
}

}  // namespace
