// Scene 3, the arcade: the mote cloud's move at 20 s, the radius rule, the volumetric jump at
// 9216 ms and the lamps travelling with the group.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/spline.h"
#include "render/scenes/arcade.h"
#include "render/scenes/surface.h"

namespace {

// The splines are built once, before the first test of the suite, because the arcade functions and
// the lamp colour check read them.
class ArcadeRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildStaticSplines(); }
};

// The times 20000 and 20001 pin the comparison as strictly greater. The values are compared
// exactly because they switch between two constants with no blend. The centre's x is -15 on both
// sides, so it is not checked.
TEST_F(ArcadeRules, TheMoteCloudMovesStrictlyAfterTwentySeconds) {
    const struct {
        int32_t t;
        Vec3 centre;
        float opacity;
    } cases[] = {{0, {-15.0f, 15.0f, -15.0f}, 0.035f},
                 {20000, {-15.0f, 15.0f, -15.0f}, 0.035f},
                 {20001, {-15.0f, -20.0f, 25.0f}, 0.25f},
                 {23750, {-15.0f, -20.0f, 25.0f}, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const ArcadeMotes m = arcadeMotes(c.t, 0.0f);
        EXPECT_EQ(m.centre.y, c.centre.y);
        EXPECT_EQ(m.centre.z, c.centre.z);
        EXPECT_EQ(m.opacity, c.opacity);
    }
}

// The rule uses the signed distance from the camera to the cloud's centre, centre z minus camera
// z, and the centre's z itself depends on the time: -15 up to 20 s, then 25. The camera positions
// are exact in binary, so the cases at 32 really test the boundary.
TEST_F(ArcadeRules, RadiusGrowsOnlyWhenTheCloudLiesFarAheadAlongZ) {
    const struct {
        int32_t t;
        float cameraZ, radius;
    } cases[] = {
        {1000, -10.0f, 0.1f},    // -15 - (-10) = -5
        {1000, -47.5f, 0.21f},   // 32.5 ahead
        {1000, -47.0f, 0.1f},    // exactly 32 is not more than 32
        {21000, -10.0f, 0.21f},  // 25 - (-10) = 35
        {21000, -7.0f, 0.1f},    // 32 again
        {21000, 25.125f, 0.1f},  // shot 6's camera stands past the cloud
    };
    for (const auto& c : cases)
        EXPECT_EQ(arcadeMotes(c.t, c.cameraZ).radius, c.radius) << c.t << " " << c.cameraZ;
}

// The shafts' intensity steps up by a factor of 8 between 9215 and 9216, with no ramp, and then
// holds.
TEST_F(ArcadeRules, MediumIsSplineFourteenAndTheShaftsJumpAt9216) {
    const FogParams early = arcadeFog(9215);
    EXPECT_FLOAT_EQ(early.colour.x, 0.19921875f);
    EXPECT_FLOAT_EQ(early.colour.z, 0.796875f);
    EXPECT_NEAR(early.density, 0.0835571f, 1e-6f);
    EXPECT_FLOAT_EQ(early.phaseG, 0.8f);
    EXPECT_FLOAT_EQ(early.volumetricIntensity, 0.0099487305f);
    EXPECT_FLOAT_EQ(arcadeFog(9216).volumetricIntensity, 0.079589844f);
    EXPECT_FLOAT_EQ(arcadeFog(20000).volumetricIntensity, 0.079589844f);
}

TEST_F(ArcadeRules, GroupFollowsSplineEighteenLinearlyWithItsYawInRadians) {
    // Halfway between the keys at 0 and 9216.
    const RigidTransform p = arcadeGroupPlacement(4608);
    EXPECT_NEAR(p.translation.x, -37.5f, 1e-4f);
    EXPECT_NEAR(p.translation.y, 25.0f, 1e-4f);
    EXPECT_NEAR(p.translation.z, -37.5f, 1e-4f);
    // The yaw halfway is the mean of the two keys, about 0.6 radians. A quaternion turning about y
    // holds the sine and cosine of half the angle, here about 0.295 and 0.955.
    const float yaw = 0.5f * (0.5f + 0.69921875f);
    EXPECT_NEAR(p.rotation.y, std::sin(0.5f * yaw), 1e-5f);
    EXPECT_NEAR(p.rotation.w, std::cos(0.5f * yaw), 1e-5f);
}

TEST_F(ArcadeRules, SpotFromAboveAndLampsTravellingWithTheGroup) {
    LightSet lights = {};
    const int32_t t = 12032;
    const RigidTransform group = arcadeGroupPlacement(t);
    setArcadeLights(lights, t, group);

    // Light 0 looks straight down from (-50, 160, 0); light 1 is off.
    const Light& spot = lights.lights[0];
    EXPECT_EQ(spot.kind, LightKind::Spot);
    EXPECT_FLOAT_EQ(spot.placement.translation.y, 160.0f);
    // Lights look along their local -Z axis, so rotating that axis gives the beam's direction; a y
    // of -1 is straight down.
    const Vec3 ahead = rotate(spot.placement.rotation, {0.0f, 0.0f, -1.0f});
    EXPECT_NEAR(ahead.y, -1.0f, 1e-6f);
    EXPECT_TRUE(lightIsOn(spot));
    EXPECT_FALSE(lightIsOn(lights.lights[1]));

    const float cones[3] = {kLampConeA, kLampConeSide, kLampConeSide};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Light& lamp = lights.lights[2 + i];
        EXPECT_EQ(lamp.kind, LightKind::Lamp);
        EXPECT_FLOAT_EQ(lamp.coneAngle, cones[i]);
        // objectGroupLamp gives a lamp's place relative to the group, and the group's placement
        // carries it into the world.
        const Vec3 expected = apply(group, objectGroupLamp(i).translation);
        EXPECT_NEAR(lamp.placement.translation.x, expected.x, 1e-4f);
        EXPECT_NEAR(lamp.placement.translation.y, expected.y, 1e-4f);
        EXPECT_NEAR(lamp.placement.translation.z, expected.z, 1e-4f);
        const Vec3 forward = rotate(lamp.placement.rotation, {0.0f, 0.0f, -1.0f});
        // The lamp's own rotation applies first and the group's second; swapping them gives
        // another direction in general. A dot product of 1 means the axes agree, and any roll
        // about the axis goes unnoticed.
        const Vec3 turned =
            rotate(group.rotation, rotate(objectGroupLamp(i).rotation, {0.0f, 0.0f, -1.0f}));
        EXPECT_NEAR(dot(forward, turned), 1.0f, 1e-5f);
        // Spline 17 for all three, normalised by each lamp's cone.
        const float norm = 2.0f / (1.0f - std::cos(0.5f * cones[i]));
        const Vec3 colour = evaluateColour(staticSpline(17), static_cast<float>(t)) * norm;
        // The tolerance is relative, 0.1 percent, since the factor can make the colours large.
        EXPECT_NEAR(lamp.colour.x, colour.x, 1e-3f * colour.x);
        EXPECT_NEAR(lamp.colour.z, colour.z, 1e-3f * colour.z);
    }
}

}  // namespace
