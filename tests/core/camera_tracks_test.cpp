/*
 * Checks the built camera tracks against a table of shot times, known key values and the list of
 * registered destructors. The suite builds the rotation table and all tracks once; its tests only
 * read them, and the collected destructors release them at the end. The final test stands outside
 * that fixture: it builds one shot itself and releases it through the destructors, so it does not
 * depend on the shared build.
 */
#include "core/camera_tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The show's cut: start and duration of every shot, in ms.
struct ShotTime {
    int32_t start, duration;
};
// Each shot starts where the previous one ends: 5650 + 23750 = 29400 is the start of shot 2. The
// last row ends at 210900 + 23700 = 234600, the total checked below.
constexpr ShotTime kShotTimes[kCameraShotCount] = {
    {0, 5650},       {5650, 23750},   {29400, 21800},  {51200, 7400},   {58600, 7300},
    {65900, 9250},   {75150, 3750},   {78900, 1700},   {80600, 4400},   {85000, 3500},
    {88500, 4000},   {92500, 2600},   {95100, 6200},   {101300, 8500},  {109800, 4000},
    {113800, 3500},  {117300, 7000},  {124300, 2800},  {127100, 8500},  {135600, 3700},
    {139300, 7200},  {146500, 7000},  {153500, 5600},  {159100, 3900},  {163000, 7000},
    {170000, 3900},  {173900, 6000},  {179900, 3500},  {183400, 5000},  {188400, 3000},
    {191400, 6000},  {197400, 7000},  {204400, 6500},  {210900, 23700},
};

std::vector<ExitFunction> gRegistered;
// Has the shape of atexit, where 0 means success, but only stores the function. The call order is
// kept because a test compares it with the track indices.
int recordRegistration(ExitFunction f) {
    gRegistered.push_back(f);
    return 0;
}

// The start-up order: rotation table, then the tracks with their destructors registered; the
// recorded exit functions run at the end, as the exit list would.
class CameraTracks : public ::testing::Test {
protected:
    // GoogleTest calls this once for the suite, so a test that changed a track would change it for
    // the tests after it.
    static void SetUpTestSuite() {
        buildRotationTable();
        buildCameraTracks(recordRegistration);
    }
    static void TearDownTestSuite() {
        for (ExitFunction f : gRegistered) f();
        // Emptied so that a repeated run of the suite starts from zero; otherwise the registered
        // count would no longer equal the track count.
        gRegistered.clear();
    }
};

void expectVec(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CameraTracks, DurationsAndRunningSumsMatchTheShotTable) {
    int32_t sum = 0;
    for (int32_t s = 0; s < kCameraShotCount; ++s) {
        EXPECT_EQ(cameraShotDuration(s), kShotTimes[s].duration) << "shot " << s;
        // Compared before the duration is added, so the sum covers only the earlier shots.
        EXPECT_EQ(sum, kShotTimes[s].start) << "shot " << s;
        sum += cameraShotDuration(s);
    }
    EXPECT_EQ(sum, 234600);
}

TEST_F(CameraTracks, TablesConsumedExactly) {
    // Totals over all shots: a builder that read one entry too many or too few for some shot would
    // shift them, even if each track looked plausible by itself.
    int32_t keys = 0, fovs = 0, positions = 0, rotations = 0;
    for (int32_t s = 0; s < kCameraShotCount; ++s) {
        const CameraShotTracks& t = cameraShotTracks(s);
        fovs += t.fov.values.count;
        positions += t.position.values.count;
        rotations += t.rotation.values.count;
        for (const Array<int32_t>* times : {&t.fov.times, &t.position.times, &t.rotation.times}) {
            keys += times->count;
            EXPECT_EQ(times->items[0], 0) << "shot " << s;
            // Neighbouring keys may share a time but may never go backwards.
            for (int32_t i = 1; i < times->count; ++i)
                EXPECT_LE(times->items[i - 1], times->items[i]) << "shot " << s;
        }
        EXPECT_EQ(t.fov.loopCount, 1);
        // Three or more values select cubic interpolation; one or two stay linear.
        EXPECT_EQ(t.position.mode, t.position.values.count > 2 ? TrackMode::Cubic : TrackMode::Linear);
        EXPECT_EQ(t.rotation.mode, t.rotation.values.count > 2 ? TrackMode::Cubic : TrackMode::Linear);
        EXPECT_EQ(t.fov.override, nullptr);
    }
    EXPECT_EQ(keys, 180);
    EXPECT_EQ(fovs, 37);
    EXPECT_EQ(positions, 73);
    EXPECT_EQ(rotations, kStoredRotationCount);
    // The last shot's rotation track ends on the last stored rotation.
    const Track<Quat>& last = cameraShotTracks(33).rotation;
    EXPECT_EQ(last.values.items[last.values.count - 1].y,
              storedRotations()[kStoredRotationCount - 1].y);
}

TEST_F(CameraTracks, StoredRotationsAreUnitQuaternions) {
    const Quat* r = storedRotations();
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < kStoredRotationCount; ++i)
        EXPECT_NEAR(length(r[i]), 1.0f, 1e-6f) << "rotation " << i;
    // Shot 3's single record (0, -1, 0, 1).
    EXPECT_NEAR(cameraShotTracks(3).rotation.values.items[0].y, -0.70710678f, 1e-6f);
    // The record has length sqrt(2), so dividing by it turns -1 and 1 into -0.7071 and 0.7071.
    EXPECT_NEAR(cameraShotTracks(3).rotation.values.items[0].w, 0.70710678f, 1e-6f);
}

// Times count from the start of the shot, not of the show. The samples sit on keys, where
// interpolation must return the stored value; shot 16 at 7000 and shot 33 at 23700 are the very
// ends of their shots.
TEST_F(CameraTracks, KeyValuesAtKeyTimes) {
    struct Case {
        int32_t shot, t;
        Vec3 position;
        float fov;
    } cases[] = {
        {0, 3000, {12.890625f, -4.09375f, -7.875f}, 0.58984375f},
        {1, 16550, {21.25f, -17.125f, 30.125f}, 0.58984375f},
        {13, 3000, {545.0f, 4.0f, 325.5f}, 0.81640625f},
        {16, 7000, {346.5f, 88.5f, 35.75f}, 0.78515625f},
        {21, 5000, {33.5f, 5.03125f, 55.8125f}, 0.8515625f},
        {33, 15000, {-68.5f, 12.0f, -201.0f}, 0.6953125f},
        {33, 23700, {-93.0f, 10.0f, -223.0f}, 0.6953125f},
    };
    for (const Case& c : cases) {
        const CameraShotTracks& t = cameraShotTracks(c.shot);
        SCOPED_TRACE(c.shot);
        expectVec(trackEvaluate(t.position, c.t), c.position);
        EXPECT_FLOAT_EQ(trackEvaluate(t.fov, c.t), c.fov);
    }
    // Shot 16 widens its field of view linearly.
    EXPECT_FLOAT_EQ(trackEvaluate(cameraShotTracks(16).fov, 3500), (0.609375f + 0.78515625f) / 2);
}

TEST_F(CameraTracks, ShotTwoStartsOnItsSecondPositionKey) {
    const Track<Vec3>& p = cameraShotTracks(2).position;
    Vec3 start = trackEvaluate(p, 0);
    expectVec(start, {1.5390625f, -25.0f, 29.46875f});
    // The path leaves from there, away from the origin key.
    Vec3 soon = trackEvaluate(p, 10);
    // The start lies about 38.7 units from the origin, so a path still leaving from the origin key
    // could not stay within 0.05 after 10 ms.
    EXPECT_LT(length(soon - start), 0.05f);
}

TEST_F(CameraTracks, EveryShotEvaluatesFiniteOverItsRange) {
    for (int32_t s = 0; s < kCameraShotCount; ++s) {
        const CameraShotTracks& t = cameraShotTracks(s);
        // Runs one second past the end of the shot, so times after the last key are evaluated too.
        for (int32_t u = 0; u <= kShotTimes[s].duration + 1000; u += 50) {
            Vec3 p = trackEvaluate(t.position, u);
            Quat q = trackEvaluate(t.rotation, u);
            float f = trackEvaluate(t.fov, u);
            // One NaN or infinite component makes the whole sum non-finite, so a single check
            // covers the vector.
            ASSERT_TRUE(std::isfinite(p.x + p.y + p.z)) << "shot " << s << " at " << u;
            ASSERT_TRUE(std::isfinite(q.x + q.y + q.z + q.w)) << "shot " << s << " at " << u;
            ASSERT_GT(f, 0.0f);
            // Cubic rotation keys are not renormalised, but stay close to unit length.
            ASSERT_NEAR(length(q), 1.0f, 0.1f) << "shot " << s << " at " << u;
        }
    }
}

TEST_F(CameraTracks, DestructorsRegisteredInBuildOrder) {
    // A fatal check, since the loop below indexes the vector up to the track count.
    ASSERT_EQ(gRegistered.size(), size_t(kCameraTrackCount));
    for (int32_t i = 0; i < kCameraTrackCount; ++i)
        EXPECT_EQ(gRegistered[i], cameraTrackDestructor(i)) << "track " << i;
}

TEST(CameraTrackDestructor, ReleasesOnlyItsTrack) {
    // Builds shot 5 on its own and tears its position track down twice.
    if (storedRotations() == nullptr) buildRotationTable();
    // With a null registrar nothing reaches an exit list, so this test has to call the three
    // destructors itself.
    buildCameraShot(5, nullptr);
    CameraShotTracks& t = cameraShotTracks(5);
    EXPECT_EQ(trackLength(t.position), 9250);
    // Each shot has three consecutive destructors: 16 is the position track of shot 5, and 15 and
    // 17 are its other two.
    cameraTrackDestructor(3 * 5 + 1)();
    EXPECT_EQ(t.position.times.items, nullptr);
    EXPECT_EQ(t.position.values.items, nullptr);
    EXPECT_NE(t.rotation.times.items, nullptr);
    // The second call meets null pointers and must do nothing, just as releasing an array twice
    // does.
    cameraTrackDestructor(3 * 5 + 1)();
    cameraTrackDestructor(3 * 5)();
    cameraTrackDestructor(3 * 5 + 2)();
    EXPECT_EQ(t.rotation.values.items, nullptr);
}

}  // namespace
