// Shot selection, scene times, the show-wide post parameters and the camera matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "core/camera_tracks.h"
#include "mesh/spline.h"
#include "render/frame.h"
#include "render/scene.h"

namespace {

// Checks the shot list, the post parameters, the camera matrices and the base scene's render
// without drawing a frame. The shot list is built over marker scenes that carry nothing but their
// number, so a test can follow a shot's scene pointer back to the scene it was given. The rotation
// table, camera tracks and splines are built once for the suite, while the markers and the list
// are set up anew for each test.
struct MarkerScene : Scene {
    int32_t number = 0;
};

class ShotList : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        buildRotationTable();
        buildCameraTracks(nullptr);
        buildStaticSplines();
    }
    void SetUp() override {
        // Scene numbers count from 1 and the array slots from 0, hence the n - 1.
        for (int32_t n = 1; n <= kSceneCount; ++n) {
            markers[n - 1].number = n;
            scenes[n - 1] = &markers[n - 1];
        }
        arrayCreate(shots, kShotCount);
        buildShotList(shots, scenes);
    }
    void TearDown() override { arrayRelease(shots); }

    // The downcast holds because every pointer handed to buildShotList points at a MarkerScene in
    // this fixture.
    int32_t sceneOf(int32_t shot) const {
        return static_cast<MarkerScene*>(shots.items[shot].scene)->number;
    }

    MarkerScene markers[kSceneCount];
    Scene* scenes[kSceneCount] = {};
    Array<Shot> shots = {};
};

TEST_F(ShotList, StartsAreTheSummedDurations) {
    // Fatal on a mismatch, because the loop below indexes up to kShotCount.
    ASSERT_EQ(shots.count, kShotCount);
    int32_t sum = 0;
    for (int32_t i = 0; i < kShotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shots.items[i].start, sum);
        EXPECT_EQ(sceneOf(i), shotSceneNumber(i));
        sum += shotDuration(shots.items[i]);
    }
    EXPECT_EQ(sum, 234600);
}

// A shot owns its start but not its end: 5649 is still shot 0 and 5650 is already shot 1. The last
// shot has no successor, so 234600 and everything later stay on shot 33.
TEST_F(ShotList, SelectionIsStrictAtTheEndOfAShotAndHoldsTheLastShot) {
    const struct {
        int32_t t, shot;
    } cases[] = {{0, 0},       {5649, 0},   {5650, 1},   {29399, 1},  {29400, 2},
                 {113800, 15}, {163000, 24}, {234599, 33}, {234600, 33}, {235000, 33},
                 {1000000, 33}};
    for (const auto& c : cases) EXPECT_EQ(selectShot(shots, c.t), c.shot) << "t = " << c.t;
}

TEST_F(ShotList, SceneTimeIsTheOffsetPlusTheLocalTime) {
    const struct {
        int32_t t, sceneTime, scene;
    } cases[] = {{113800, 90397, 5}, {115000, 91597, 5}, {163000, 222000, 4}, {0, 0, 1},
                 {51200, 33000, 2}};
    for (const auto& c : cases) {
        const Shot& s = shots.items[selectShot(shots, c.t)];
        // The two scene 5 cases lie 1200 ms apart in show time and in scene time alike: 90397 +
        // 1200 = 91597.
        EXPECT_EQ(s.sceneOffset + (c.t - s.start), c.sceneTime) << "t = " << c.t;
        EXPECT_EQ(static_cast<MarkerScene*>(s.scene)->number, c.scene);
    }
}

TEST_F(ShotList, TheLastShotHoldsItsLastKeysAfterTheEnd) {
    const Shot& last = shots.items[33];
    // The starts and durations add up to 234600, so this local time lies 400 ms beyond the last
    // shot's duration.
    const int32_t u = 234600 + 400 - last.start;
    EXPECT_GT(u, shotDuration(last));
    const CameraState c = evaluateShotCamera(last, u);
    EXPECT_FLOAT_EQ(c.position.x, -93.0f);
    EXPECT_FLOAT_EQ(c.position.y, 10.0f);
    EXPECT_FLOAT_EQ(c.position.z, -223.0f);
    EXPECT_FLOAT_EQ(c.fovY, 0.6953125f);
}

// The rise takes 1000 ms. The fall runs from 226304 to 229376, 3072 ms, so its midpoint 227840
// gives 0.5; after that the fade stays at 0 instead of going negative.
TEST_F(ShotList, FadeRisesOverTheFirstSecondAndFallsBeforeTheEnd) {
    const struct {
        int32_t t;
        float fade;
    } cases[] = {{0, 0.0f}, {500, 0.5f}, {1000, 1.0f}, {100000, 1.0f}, {226304, 1.0f},
                 {227840, 0.5f}, {229376, 0.0f}, {235000, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(postParameters(c.t).fade, c.fade, 1e-6f) << c.t;
}

TEST_F(ShotList, PostTintsAndWeightsAreTheFirstThreeValuesTimesTheFourth) {
    const PostParameters p = postParameters(12345);
    EXPECT_FLOAT_EQ(p.tintH.x, 0.984375f);
    EXPECT_FLOAT_EQ(p.tintH.y, 0.90234375f * 0.984375f);
    EXPECT_FLOAT_EQ(p.tintV.z, 0.74609375f * 0.8125f);
    EXPECT_NEAR(p.bloomWeight.x, 0.0498046875f, 1e-6f);
    EXPECT_NEAR(p.streakWeight.z, 0.0498046875f, 1e-6f);
}

TEST(CameraMatrices, ViewInvertsWorldAndProjectionFollowsTheFrustum) {
    // The quaternion is normalised because only a unit quaternion gives a pure rotation, and the
    // inverse relation below relies on that.
    const CameraState c = {{3.0f, -2.0f, 5.0f}, normalize(Quat{0.2f, -0.4f, 0.1f, 0.9f}), 1.0f};
    const CameraMatrices m = buildCameraMatrices(c, 2.0f, 0.5f, 100.0f);
    // The camera position is the world matrix's translation and maps to the view origin.
    EXPECT_FLOAT_EQ(m.world.m[12], 3.0f);
    const Vec4 origin = m.view * Vec4{3.0f, -2.0f, 5.0f, 1.0f};
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-5f);
    // A point ahead on the view axis at the near plane lands on clip depth -1, far on +1.
    const Vec3 ahead = rotate(c.rotation, {0.0f, 0.0f, -1.0f});
    for (const float d : {0.5f, 100.0f}) {
        // Clip coordinates need the division by w before they can be compared with the depth range
        // of -1 to 1.
        const Vec4 p = m.viewProjection * vec4(c.position + ahead * d, 1.0f);
        EXPECT_NEAR(p.z / p.w, d == 0.5f ? -1.0f : 1.0f, 1e-4f);
        EXPECT_NEAR(p.x / p.w, 0.0f, 1e-4f);
    }
    // Half of the 1 radian vertical field of view. Its tangent is about 0.5463, so m[5] is about
    // 1.8305 and m[0], divided by the aspect of 2 as well, about 0.9152.
    const float e = std::tan(0.5f);
    EXPECT_NEAR(m.projection.m[0], 1.0f / (e * 2.0f), 1e-5f);
    EXPECT_NEAR(m.projection.m[5], 1.0f / e, 1e-5f);
}

}  // namespace

namespace {

TEST(SceneBase, AbstractRenderEndsTheProcessWithMinusOne) {
    Scene base;
    const CameraState camera = {};
    const RenderTarget target = {kWindowFramebuffer, 0, 0, 1, 1};
#if defined(_WIN32)
    const int code = -1;
#else
    // POSIX passes only the low eight bits of an exit status to the parent, so -1 arrives as 255.
    const int code = 255;
#endif
    // The call ends the process, so it runs in a child process whose exit code is checked here.
    EXPECT_EXIT(base.render(0, &camera, &target), ::testing::ExitedWithCode(code), "");
}

}  // namespace
