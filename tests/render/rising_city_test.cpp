// Scene 7's rules without a GPU: the level of the rising city, the pools and their sizes, the
// pedestal, the flyers, the sea's steps, the pools' turns and the underwater light set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "city_fixture.h"
#include "core/random.h"
#include "mesh/spline.h"
#include "render/scenes/rising_city.h"

namespace {

// Queues the scene at chosen times in milliseconds and reads the outcome back from the draw
// queue's slots and model matrices and from the scene's list of pools. The fixture hands its queue
// to a new scene for each test, and queueRisingCity starts that queue and the pool list afresh, so
// one test can step through many times. addPools on its own only appends. The level, sea, pool
// matrix and light functions need no scene and are called directly.
class RisingCityRules : public MarkedTables {
protected:
    // The base goes first because the queue and programs used below come from its setup.
    void SetUp() override {
        MarkedTables::SetUp();
        buildStaticSplines();
        scene = new RisingCityScene();
        scene->queue = queue;
        initRisingCityContent(*scene, programs);
    }
    // The scene holds a pointer to the queue, so it is deleted before the base tears down.
    void TearDown() override {
        delete scene;
        MarkedTables::TearDown();
    }

    struct Pool {
        float x, z, size;
    };
    // The marks are a flat run of floats, three to a pool, and count counts floats. The k + 2
    // bound keeps the loop from reading past an incomplete last triple.
    std::vector<Pool> pools() const {
        std::vector<Pool> out;
        for (int32_t k = 0; k + 2 < scene->poolMarks.count; k += 3)
            out.push_back({scene->poolMarks.items[k], scene->poolMarks.items[k + 1],
                           scene->poolMarks.items[k + 2]});
        return out;
    }
    // The centre pedestal: slot 9 on the axis (the city's own pedestals stand in its blocks).
    std::vector<int32_t> centrePedestals() const {
        std::vector<int32_t> found;
        for (int32_t item : itemsOfSlot(9)) {
            const Vec3 p = translationOf(queue->models[item]);
            if (p.x == 0.0f && p.z == 0.0f) found.push_back(item);
        }
        return found;
    }

    RisingCityScene* scene = nullptr;
};

TEST(RisingCityLevel, RisesFromMinusHundredToTenBetweenThirtyAndNinetySeconds) {
    // The climb is linear, 110 units in 60 s: at 60000 the level is -100 + 110 * 0.5 = -45.
    struct Case {
        int32_t t;
        float level;
    } cases[] = {{0, -100.0f},     {22000, -100.0f}, {30000, -100.0f}, {60000, -45.0f},
                 {90000, 10.0f},   {124000, 10.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(risingCityLevel(c.t), c.level) << c.t;
    // One millisecond inside each end the level has already left its limit, which pins the ramp to
    // exactly 30 s and 90 s.
    EXPECT_GT(risingCityLevel(30001), -100.0f);
    EXPECT_LT(risingCityLevel(89999), 10.0f);
}

TEST_F(RisingCityRules, AddPoolsLeavesOutTheEndPoint) {
    addPools(*scene, {0.0f, 0.0f}, {7.0f, 14.0f}, 0.5f, 8);
    const auto p = pools();
    ASSERT_EQ(p.size(), 7u);
    // Eight points make seven steps, so each step is (7, 14) / 7 = (1, 2) and the eighth point,
    // (7, 14), is missing.
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_FLOAT_EQ(p[i].x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(p[i].z, 2.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(p[i].size, 0.5f);
    }
    // No size, or fewer than two points: nothing.
    addPools(*scene, {1.0f, 1.0f}, {2.0f, 2.0f}, 0.0f, 8);
    addPools(*scene, {1.0f, 1.0f}, {2.0f, 2.0f}, 1.0f, 1);
    EXPECT_EQ(pools().size(), 7u);
    // Two points give the first alone.
    addPools(*scene, {3.0f, 4.0f}, {3.0f, 4.0f}, 1.0f, 2);
    // The earlier seven stay and one is added; a start equal to the end does not suppress it.
    ASSERT_EQ(pools().size(), 8u);
    EXPECT_FLOAT_EQ(pools().back().x, 3.0f);
}

TEST_F(RisingCityRules, PoolSizesFollowTheLevel) {
    // Levels: -100 (38181: still below -85), -80 (40910), just below 2 (85636), just above 2
    // (85637), 5.5 (87545.45 is not a whole time; 87546 is close), 9 and above (89455, 90000).
    struct Case {
        int32_t t;
        int32_t cityPools;
        float citySize;
        int32_t groundPools;
        float groundSize;  // checked when there are ground pools
        // The pedestal goes when the level passes 0: 84545 gives about -0.0008 and 84546 about
        // 0.001.
        bool pedestal;
    } cases[] = {
        {30000, 0, 0.0f, 0, 0.0f, true},     {38181, 0, 0.0f, 0, 0.0f, true},
        {40910, 46, 0.9f, 0, 0.0f, true},    {60000, 46, 0.9f, 0, 0.0f, true},
        {84545, 46, 0.9f, 0, 0.0f, true},    {84546, 46, 0.9f, 0, 0.0f, false},
        {85636, 46, 0.9f, 0, 0.0f, false},   {85637, 0, 0.0f, 14, 0.0f, false},
        {89455, 0, 0.0f, 14, 4.0f, false},   {90000, 0, 0.0f, 14, 4.0f, false},
        {120000, 0, 0.0f, 14, 4.0f, false},
    };
    for (const Case& c : cases) {
        queueRisingCity(*scene, c.t);
        const float y = risingCityLevel(c.t);
        const auto p = pools();
        int32_t city = 0, ground = 0, centre = 0;
        for (const Pool& pool : p) {
            // Pools carry no owner, so position sorts them: exactly on the axis is the pedestal's,
            // x above 250 is the city's, and the rest are on the ground.
            if (pool.x == 0.0f && pool.z == 0.0f) {
                ++centre;
            } else if (pool.x > 250.0f) {
                ++city;
                EXPECT_NEAR(pool.size, c.citySize, 1e-4f) << c.t;
            } else {
                ++ground;
                // Zero in the table means the size is not compared. Just above level 2 the pools
                // are tiny but must still be larger than nothing.
                if (c.groundSize > 0.0f) {
                    EXPECT_NEAR(pool.size, c.groundSize, 1e-4f) << c.t;
                }
                EXPECT_GT(pool.size, 0.0f);
            }
        }
        EXPECT_EQ(city, c.cityPools) << "t " << c.t << " level " << y;
        EXPECT_EQ(ground, c.groundPools) << "t " << c.t << " level " << y;
        EXPECT_EQ(centrePedestals().size(), c.pedestal ? 1u : 0u) << "t " << c.t << " level " << y;
        // The pedestal's pool stands while the pedestal does, once it is above -24 (28.5 s).
        EXPECT_EQ(centre, c.pedestal && c.t > 28535 ? 1 : 0) << c.t;
        // The list holds three floats per pool, hence the factor on the capacity.
        EXPECT_LE(scene->poolMarks.count, 3 * kRisingPoolCapacity);
    }
    // Growing from nothing at -85 to 0.9 at -80.
    queueRisingCity(*scene, 39545);  // level -82.5
    // Halfway from -85 to -80 gives 0.9 * 0.5 = 0.45. The pedestal's pool exists at this time too
    // and is larger, so the city's pools must come first in the list for front() to be one of
    // them.
    ASSERT_FALSE(pools().empty());
    EXPECT_NEAR(pools().front().size, 0.45f, 0.01f);
}

TEST_F(RisingCityRules, PedestalAndItsPoolRiseWithTheirOwnCurve) {
    struct Case {
        int32_t t;
        // This is a height, compared with the model's y. It rises 78.5 units in 40 s and then
        // stays: at 30 s it is -80 + 1.9625 * 30 = -21.125.
        float z;
        // The size grows over the 9 units above -24: at -21.125 the share is 2.875 / 9 = 0.3194 of
        // the full 1.75.
        float pool;  // 0: none
    } cases[] = {{0, -80.0f, 0.0f}, {20000, -40.75f, 0.0f}, {30000, -21.125f, 0.3194444f * 1.75f},
                 {40000, -1.5f, 1.75f}, {70000, -1.5f, 1.75f}};
    for (const Case& c : cases) {
        queueRisingCity(*scene, c.t);
        const auto items = centrePedestals();
        ASSERT_EQ(items.size(), 1u) << c.t;
        EXPECT_NEAR(translationOf(queue->models[items[0]]).y, c.z, 1e-3f) << c.t;
        // Stays 0 when no pool is on the axis, so the rows without one pass through the same
        // check.
        float size = 0.0f;
        for (const Pool& p : pools())
            if (p.x == 0.0f && p.z == 0.0f) size = p.size;
        EXPECT_NEAR(size, c.pool, 1e-3f) << c.t;
    }
}

TEST_F(RisingCityRules, TerrainCityAndPlatformRideTheLevel) {
    for (int32_t t : {30000, 60000, 90000}) {
        queueRisingCity(*scene, t);
        const float y = risingCityLevel(t);
        // The terrain is read at index 0, so it has to be the first item queued.
        EXPECT_EQ(slotOf(0), 12);
        EXPECT_EQ(textureSetOf(0), 8);
        EXPECT_NEAR(translationOf(queue->models[0]).y, y, 1e-3f);
        const auto platforms = itemsOfSlot(10);
        ASSERT_FALSE(platforms.empty());
        const int32_t platform = platforms.back();  // after the city's own
        EXPECT_NEAR(translationOf(queue->models[platform]).x, -14.0f, 1e-4f);
        // At 60 s the level is -45, which puts the platform at -45.125 and the item queued right
        // after it at -43.875.
        EXPECT_NEAR(translationOf(queue->models[platform]).y, y - 0.125f, 1e-4f);
        EXPECT_EQ(slotOf(platform + 1), 11);
        EXPECT_NEAR(translationOf(queue->models[platform + 1]).y, y - 0.125f + 1.25f, 1e-4f);
    }
}

TEST_F(RisingCityRules, OneFlyerCirclesTheFixedCentreUntilHundredSeconds) {
    // The array has room for the larger number because the same call fills one entry or all of
    // them, depending on the time.
    RigidTransform flyers[kRisingFlyersMany];
    ASSERT_EQ(risingCityFlyers(99999, flyers), 1);
    const Vec3 p = flyers[0].translation;
    EXPECT_FLOAT_EQ(p.y, 64.0f);
    EXPECT_NEAR(std::hypot(p.x - 310.0f, p.z - 200.0f), 100.0f, 1e-3f);

    ASSERT_EQ(risingCityFlyers(100000, flyers), kRisingFlyersMany);
    std::vector<float> heights;
    for (int32_t i = 0; i < kRisingFlyersMany; ++i) {
        const Vec3 q = flyers[i].translation;
        EXPECT_GE(q.y, 48.0f);
        EXPECT_LE(q.y, 128.0f);
        // Circles of 100 around centres in [80, 200]^2.
        EXPECT_GE(q.x, -20.0f);
        // The limits are the outermost centres plus or minus the radius: 80 - 100 = -20 and 200 +
        // 100 = 300.
        EXPECT_LE(q.x, 300.0f);
        heights.push_back(q.y);
    }
    EXPECT_NE(heights.front(), heights.back());

    // They circle: the same flyer a second later is elsewhere on its circle.
    RigidTransform later[kRisingFlyersMany];
    risingCityFlyers(101000, later);
    // An index names the same flyer at both times and its height is constant, so the distance
    // below is movement along the circle.
    EXPECT_FLOAT_EQ(later[3].translation.y, flyers[3].translation.y);
    EXPECT_GT(length(later[3].translation - flyers[3].translation), 1.0f);

    // Queued with the flyer material after everything else.
    queueRisingCity(*scene, 99999);
    EXPECT_EQ(itemsOfSlot(13).size(), 1u);
    EXPECT_EQ(slotOf(queue->count - 1), 13);
    EXPECT_EQ(programOf(queue->count - 1), 18);
    queueRisingCity(*scene, 100000);
    // Sixteen and not seventeen: the flyer queued by the call before is gone.
    EXPECT_EQ(itemsOfSlot(13).size(), 16u);
    EXPECT_LT(queue->count, kDrawQueueCapacity);
}

TEST(RisingCitySea, FollowsTheCameraInStepsOfHundredTwentyEight) {
    struct Case {
        Vec3 camera;
        float x, z;
    } cases[] = {{{0.0f, 5.0f, 0.0f}, 0.0f, 0.0f},        {{127.9f, 5.0f, -127.9f}, 0.0f, 0.0f},
                 {{300.0f, 5.0f, -200.0f}, 256.0f, -128.0f}, {{-255.5f, -2.0f, 383.0f}, -128.0f, 256.0f}};
    // Steps are cut towards zero, not rounded down: -200 / 128 = -1.56 becomes -1 and gives -128,
    // where rounding down would give -256. The camera's height has no effect.
    for (const Case& c : cases) {
        const Mat4 m = risingSeaModel(c.camera);
        EXPECT_FLOAT_EQ(m.m[12], c.x);
        EXPECT_FLOAT_EQ(m.m[13], 0.0f);
        EXPECT_FLOAT_EQ(m.m[14], c.z);
    }
}

TEST(RisingCityPools, TurnedByTheHashOfTheirPositionAndScaledBySize) {
    // The keys are multiples of 3, like the index of a pool's first float in the mark list.
    for (int32_t k : {0, 3, 6, 141}) {
        const Mat4 m = risingPoolModel(k, 10.0f, -20.0f, 2.5f);
        EXPECT_FLOAT_EQ(m.m[12], 10.0f);
        EXPECT_FLOAT_EQ(m.m[13], 0.4f);
        EXPECT_FLOAT_EQ(m.m[14], -20.0f);
        // x axis turned about y by 2 pi x hash(k), length 2.5.
        const float turn = 2.0f * kPi * hashUnitFromBits(hashInt(k));
        // Elements 0 to 2 are the turned x axis and 12 to 14 the translation. A turn about y takes
        // x to (cos, 0, -sin), hence the minus below.
        EXPECT_NEAR(m.m[0], 2.5f * std::cos(turn), 1e-4f);
        EXPECT_NEAR(m.m[2], -2.5f * std::sin(turn), 1e-4f);
        EXPECT_NEAR(m.m[5], 2.5f, 1e-5f);
    }
    // Neighbouring pools, three floats apart, must not share a turn.
    EXPECT_NE(risingPoolModel(0, 0, 0, 1).m[0], risingPoolModel(3, 0, 0, 1).m[0]);
}

TEST(RisingCityLights, UnderwaterSetHasNoAmbientAndACausticFirstLight) {
    // No fixture runs for this test, so it builds the splines itself before asking for the lights.
    buildStaticSplines();
    LightSet lights = {};
    setRisingCityLights(lights, 100000, {200.0f, 50.0f, 100.0f});
    const LightSet below = underwaterLights(lights);
    EXPECT_EQ(below.ambient.x, 0.0f);
    EXPECT_EQ(below.ambient.y, 0.0f);
    EXPECT_EQ(below.ambient.z, 0.0f);
    EXPECT_EQ(below.lights[0].kind, LightKind::Caustic);
    // Apart from the ambient, the kind of light 0 is the one difference expected; the other kinds
    // and the red values checked next carry over.
    for (int i = 1; i < kLightCount; ++i) EXPECT_EQ(below.lights[i].kind, lights.lights[i].kind);
    for (int i = 0; i < kLightCount; ++i) EXPECT_EQ(below.lights[i].colour.x, lights.lights[i].colour.x);
    EXPECT_EQ(lights.lights[0].kind, LightKind::Spot);  // the original keeps its spot
    // Light 4 follows half the camera's x and z and widens between 100 s and 110 s.
    EXPECT_FLOAT_EQ(lights.lights[4].placement.translation.x, 100.0f - 123.8f);
    EXPECT_FLOAT_EQ(lights.lights[4].placement.translation.z, 50.0f - 306.9f);
    // In radians, 10 degrees at 100 s; the value at 110 s is 45 degrees.
    EXPECT_FLOAT_EQ(lights.lights[4].coneAngle, 0.17453294f);
    setRisingCityLights(lights, 110000, {});
    EXPECT_FLOAT_EQ(lights.lights[4].coneAngle, 0.7853982f);
}

}  // namespace
