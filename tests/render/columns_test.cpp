// Scene 4, the columns: the parallax switch, the seeded column grid with its hash-timed fall,
// the shard layout, the hand-over of the lights and the camera shake of the second visit.
#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"
#include "mesh/spline.h"
#include "render/scenes/columns.h"

namespace {

// The tests call the scene's functions of time directly and compare the numbers they return, so
// nothing is rendered. The column tests run layOutColumns at chosen times and read its parallel
// arrays, where one index picks a column's placement, standing flag and fall time. A column's
// height shows its state, 0.5 upright and 1.2 lying, and its rotation is a tilt about z followed
// by a yaw about y. Splines are built once for the suite; beyond that the tests share no state and
// can run in any order.
class ColumnsRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildStaticSplines(); }
};

// The comparison is strict: at exactly 8000 ms the parallax is still off, and one millisecond
// later it has its full value, with no ramp between.
TEST_F(ColumnsRules, StoneParallaxSwitchesOnAfterEightSeconds) {
    EXPECT_EQ(columnsStoneParallax(0), 0.0f);
    EXPECT_EQ(columnsStoneParallax(8000), 0.0f);
    EXPECT_EQ(columnsStoneParallax(8001), 0.05f);
    EXPECT_EQ(columnsStoneParallax(225000), 0.05f);
}

// The fall starts at g. At 216400 it is (216400 - 215000) / 2800 = 0.5 through, which gives
// 0.5^0.6, about 0.66; at 215000 + 2800 = 217800 it reaches 0 and stays there.
TEST_F(ColumnsRules, AStandingColumnFallsOverTheNext2800ms) {
    const int32_t g = 215000;
    const struct {
        int32_t t;
        float v;
    } cases[] = {{0, 1.0f},        {214999, 1.0f},   {215000, 1.0f},
                 {216400, std::pow(0.5f, 0.6f)},    {217800, 0.0f}, {230000, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(columnUpright(0.9f, g, c.t), c.v, 1e-6f) << c.t;
    // Drawn with f <= 0.8 a column lies from the start.
    for (const int32_t t : {0, 215000, 216400}) EXPECT_EQ(columnUpright(0.8f, g, t), 0.0f);
}

TEST_F(ColumnsRules, TheGridIsTheSameInEveryFrameOnlyTheFallMoves) {
    ColumnLayout a, b;
    layOutColumns(a, 0);
    // Both times lie before 210000, the earliest fall time, so no column has begun to move and the
    // placements can be compared exactly.
    layOutColumns(b, 26100);
    // An empty layout would let the loop below pass without checking anything.
    ASSERT_GT(a.count, 0);
    ASSERT_EQ(a.count, b.count);
    for (int32_t i = 0; i < a.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.placements[i].translation.x, b.placements[i].translation.x);
        EXPECT_EQ(a.placements[i].translation.y, b.placements[i].translation.y);
        EXPECT_EQ(a.placements[i].translation.z, b.placements[i].translation.z);
        EXPECT_EQ(a.placements[i].rotation.w, b.placements[i].rotation.w);
        EXPECT_EQ(a.fallTime[i], b.fallTime[i]);
        // On the two rows' grid.
        const float x = a.placements[i].translation.x;
        EXPECT_TRUE(x == 95.0f || x == 115.0f);
        const float a10 = (a.placements[i].translation.z - 35.0f) / 10.0f;
        // A whole number here means z is 35 plus a multiple of 10.
        EXPECT_EQ(a10, std::floor(a10));
        EXPECT_GE(a.fallTime[i], 210000);
        EXPECT_LT(a.fallTime[i], 250000);
        // First visit: standing ones upright at 0.5, the rest lying at 1.2.
        EXPECT_FLOAT_EQ(a.placements[i].translation.y, a.standing[i] ? 0.5f : 1.2f);
    }
}

TEST_F(ColumnsRules, OnlyPlacedColumnsDrawTheirYaw) {
    // The generator of the layout: f for every grid position, the yaw only after a placed one.
    Rng rng{0};
    // A drawn yaw is never negative, so -1 means that no column has been placed yet; the outer
    // loop tests it because the break leaves only the inner one.
    float expectedYaw = -1.0f;
    int32_t expectedRow = -1, expectedColumn = -1;
    for (int32_t s = 0; s < 2 && expectedYaw < 0.0f; ++s)
        for (int32_t a = 0; a < 20; ++a)
            if (rngUnit(rng) > 0.6f) {
                // This second draw must come straight after the position's own draw; one more or
                // one fewer would shift every later value of the sequence.
                expectedYaw = rngUnit(rng) * 2.0f * kPi;
                expectedRow = s;
                expectedColumn = a;
                break;
            }
    ColumnLayout layout;
    layOutColumns(layout, 0);
    const RigidTransform& first = layout.placements[0];
    EXPECT_EQ(first.translation.x, 95.0f + 20.0f * static_cast<float>(expectedRow));
    EXPECT_EQ(first.translation.z, 35.0f + 10.0f * static_cast<float>(expectedColumn));
    // Undo the tilt about z (applied first) to read the yaw about y.
    const float tilt = layout.standing[0] ? 0.08726647f : 1.605703f;
    // The rotation is yaw * tilt, so multiplying by the conjugate tilt on the right leaves the
    // yaw. The tilt is 5 degrees for a standing column and 92 for a lying one.
    const Quat yaw = first.rotation * conjugate(quatFromAxisAngle(tilt, 0.0f, 0.0f, 1.0f));
    // A quaternion and its negative are the same rotation, hence the absolute values.
    EXPECT_NEAR(std::fabs(yaw.y), std::fabs(std::sin(0.5f * expectedYaw)), 1e-5f);
    EXPECT_NEAR(std::fabs(yaw.w), std::fabs(std::cos(0.5f * expectedYaw)), 1e-5f);
}

TEST_F(ColumnsRules, FallenColumnsLieInManyDirections) {
    ColumnLayout layout;
    // Fall times stay below 250000 and a fall takes 2800 ms, so every column is down by 252800.
    layOutColumns(layout, 260000);
    int32_t alongX = 0, alongZ = 0;
    for (int32_t i = 0; i < layout.count; ++i) {
        const Vec3 axis = rotate(layout.placements[i].rotation, {0.0f, 1.0f, 0.0f});
        EXPECT_NEAR(axis.y, std::cos(1.605703f), 1e-5f);  // lying
        // The axis is almost horizontal, so at least one of x and z exceeds 0.5; a column near 45
        // degrees counts in both.
        if (std::fabs(axis.z) > 0.5f) ++alongZ;
        if (std::fabs(axis.x) > 0.5f) ++alongX;
    }
    // The random yaw scatters them: not all along one axis.
    EXPECT_GT(alongZ, 0);
    EXPECT_GT(alongX, 0);
}

TEST_F(ColumnsRules, StandingColumnsToppleDuringTheSecondVisit) {
    ColumnLayout before, after;
    layOutColumns(before, 222000);  // shot 24 starts
    layOutColumns(after, 229000);   // and ends
    int32_t upright = 0, fell = 0;
    for (int32_t i = 0; i < before.count; ++i) {
        // Anything short of the lying height counts as up, a column in mid-fall included.
        const bool upBefore = before.placements[i].translation.y < 1.2f;
        const bool upAfter = after.placements[i].translation.y < 1.2f;
        upright += before.standing[i] ? 1 : 0;
        // With a 2800 ms fall, this catches fall times after 219200 and up to 226200.
        if (upBefore && !upAfter) ++fell;
        EXPECT_FALSE(!upBefore && upAfter);
    }
    EXPECT_GT(upright, 0);
    EXPECT_GT(fell, 0) << "no column falls in shot 24";
    // Long after every fall time all lie.
    ColumnLayout late;
    layOutColumns(late, 260000);
    for (int32_t i = 0; i < late.count; ++i) EXPECT_FLOAT_EQ(late.placements[i].translation.y, 1.2f);
}

TEST_F(ColumnsRules, ShardsLieInsideTheirAreaJustBelowTheFloor) {
    Mat4 models[kShardClusterCount];
    layOutShards(models);
    Mat4 again[kShardClusterCount];
    layOutShards(again);
    for (int32_t i = 0; i < kShardClusterCount; ++i) {
        SCOPED_TRACE(i);
        // Elements 12 to 14 of the matrix hold the translation.
        EXPECT_GE(models[i].m[12], 30.0f);
        EXPECT_LE(models[i].m[12], 140.0f);
        EXPECT_FLOAT_EQ(models[i].m[13], -0.2f);
        EXPECT_GE(models[i].m[14], 22.0f);
        EXPECT_LE(models[i].m[14], 120.0f);
        EXPECT_FLOAT_EQ(models[i].m[5], 1.0f);  // turned about y only
        // Exact equality shows that no generator state carries over from one call to the next.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(models[i].m[k], again[i].m[k]);
    }
}

TEST_F(ColumnsRules, LampsLightTheFirstVisitAndTheSpotTheSecond) {
    const struct {
        int32_t t;
        bool spot, lamps;
    } cases[] = {{0, false, true}, {26100, false, true}, {199680, false, true},
                 {205000, true, true}, {209920, true, false}, {222000, true, false}};
    const RigidTransform group = columnsGroupPlacement(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // Cleared for each case, so a light left on by the previous one cannot show up here.
        LightSet lights = {};
        setColumnsLights(lights, c.t, group);
        // Light 0 is the spot and lights 2 to 4 are the lamps; at 205000 both are on, as the
        // hand-over overlaps.
        EXPECT_EQ(lightIsOn(lights.lights[0]), c.spot);
        EXPECT_FALSE(lightIsOn(lights.lights[1]));
        for (int32_t i = 2; i < 5; ++i) EXPECT_EQ(lightIsOn(lights.lights[i]), c.lamps);
    }
}

TEST_F(ColumnsRules, GroupYawIsInDegrees) {
    // Key 4 of spline 22 at 14144: (95, 10, 10) turned by 30 degrees.
    const RigidTransform p = columnsGroupPlacement(14144);
    EXPECT_NEAR(p.translation.x, 95.0f, 1e-4f);
    EXPECT_NEAR(p.translation.z, 10.0f, 1e-4f);
    // A turn about y stores the sine of half its angle: sin(15 degrees), about 0.259. Taking 30 as
    // radians would give about 0.65.
    EXPECT_NEAR(p.rotation.y, std::sin(0.5f * 30.0f * 0.017453292f), 1e-5f);
}

TEST_F(ColumnsRules, CameraShakesOnlyAfter200Seconds) {
    const CameraState camera = {{100.0f, 10.0f, 150.0f}, normalize(Quat{0.0f, 0.3f, 0.0f, 0.95f}),
                                0.87f};
    for (const int32_t t : {0, 18000, 26100, 200000}) {
        const CameraState c = columnsCamera(camera, t);
        EXPECT_EQ(c.rotation.x, camera.rotation.x) << t;
        EXPECT_EQ(c.rotation.w, camera.rotation.w) << t;
    }
    for (const int32_t t : {200001, 200050, 222050, 225555}) {
        const CameraState c = columnsCamera(camera, t);
        EXPECT_EQ(c.position.x, camera.position.x);  // turned in place
        EXPECT_TRUE(c.rotation.x != camera.rotation.x || c.rotation.y != camera.rotation.y) << t;
        // The dot product is the cosine of half the turn, so this tolerance allows roughly 0.028
        // radians.
        EXPECT_NEAR(dot(c.rotation, camera.rotation), 1.0f, 1e-4f);  // a small turn
    }
}

}  // namespace
