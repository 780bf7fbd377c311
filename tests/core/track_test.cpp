/*
 * Evaluates small hand-made tracks at integer times and compares the results with values worked
 * out by hand. Two keys give a linear track and three a cubic one; tests then change the mode, the
 * loop count or the override on the built track to reach the other paths. Built turns a test's
 * absolute key times into the deltas the builder takes and releases the track when the test ends.
 */
#include "core/track.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Owns a track built from key tables, released at the end of each test.
template <typename T>
struct Built {
    Track<T> track;
    Built(std::initializer_list<int32_t> times, std::initializer_list<T> values) {
        // Room for 16 keys. The key count comes from the times alone, so values must hold at least
        // as many. Times 0, 400, 1000, 1500 become deltas 0, 400, 600, 500.
        int32_t deltas[16];
        int32_t prev = 0, i = 0;
        for (int32_t t : times) {
            deltas[i++] = t - prev;
            prev = t;
        }
        trackConstruct(track);
        trackBuildFromTables(track, i, deltas, values.begin());
    }
    ~Built() { trackDestroy(track); }
};

TEST(Track, OneKeyHoldsItsValue) {
    Built<float> b({0}, {4.5f});
    EXPECT_EQ(trackLength(b.track), 0);
    for (int32_t t : {-500, 0, 1, 100000}) EXPECT_EQ(trackEvaluate(b.track, t), 4.5f) << t;
}

TEST(Track, TwoKeyLinear) {
    Built<float> b({0, 1000}, {1.0f, 3.0f});
    EXPECT_EQ(b.track.mode, TrackMode::Linear);
    EXPECT_EQ(b.track.loopCount, 1);
    struct Case {
        int32_t t;
        float want;
    } cases[] = {{500, 2.0f}, {1000, 3.0f}, {1001, 3.0f}, {50000, 3.0f}, {-100, 1.0f}, {0, 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(trackEvaluate(b.track, c.t), c.want) << c.t;
}

TEST(Track, SmoothedLinear) {
    Built<float> b({0, 1000}, {0.0f, 8.0f});
    b.track.mode = TrackMode::Smoothed;
    // The fraction 0.25 is eased to 3 * 0.0625 - 2 * 0.015625 = 0.15625; at one half the easing
    // gives one half again, the same as linear.
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 250), 8.0f * 0.15625f);
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 500), 4.0f);
}

TEST(Track, LoopCountZeroRepeats) {
    Built<float> b({0, 1000}, {0.0f, 10.0f});
    b.track.loopCount = 0;
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 1250), 2.5f);
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 7250), 2.5f);
    // Two passes end at 2000: 1250 is 250 into the second, while 2250 lies past the end and holds
    // the last key.
    b.track.loopCount = 2;
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 1250), 2.5f);
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 2250), 10.0f);
}

TEST(Track, CubicPullsBackRepeatedEndTime) {
    // Keys at 0, 1000, 1000: at 500 the indices are 0, 0, 1, 1, giving (v0 + v1) / 2. Using key
    // 2 as the outer neighbour would give 0.5625 * 10 - 0.0625 * 100 = -0.625.
    Built<float> b({0, 1000, 1000}, {0.0f, 10.0f, 100.0f});
    EXPECT_EQ(b.track.mode, TrackMode::Cubic);
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 500), 5.0f);
}

TEST(Track, CubicPullsForwardRepeatedStartTime) {
    // Keys at 0, 0, 1000: from any time after 0 the curve runs from key 1 with indices
    // 1, 1, 2, 2; at exactly 0 the zero-length first segment takes key 1.
    Built<float> b({0, 0, 1000}, {-50.0f, 2.0f, 4.0f});
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 500), 3.0f);
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 0), 2.0f);
    EXPECT_FALSE(std::isnan(trackEvaluate(b.track, 0)));
}

TEST(Track, CubicPassesThroughKeys) {
    Built<Vec3> b({0, 400, 1000, 1500}, {{0, 0, 0}, {1, 5, -2}, {3, -1, 7}, {4, 4, 4}});
    for (int i = 0; i < 3; ++i) {
        // The build has summed the deltas back into absolute times, so a key's own time can be
        // read from the track.
        Vec3 v = trackEvaluate(b.track, b.track.times.items[i]);
        Vec3 want = b.track.values.items[i];
        EXPECT_FLOAT_EQ(v.x, want.x) << i;
        EXPECT_FLOAT_EQ(v.y, want.y) << i;
        EXPECT_FLOAT_EQ(v.z, want.z) << i;
    }
    EXPECT_FLOAT_EQ(trackEvaluate(b.track, 1500).z, 4.0f);
    // Between keys 1 and 2 (u = 0.5): Catmull-Rom weights -1/16, 9/16, 9/16, -1/16.
    Vec3 mid = trackEvaluate(b.track, 700);
    EXPECT_NEAR(mid.y, (-0.0f + 9 * 5.0f + 9 * -1.0f - 4.0f) / 16, 1e-5f);
}

TEST(Track, QuatLinearBetweenQAndMinusQ) {
    Quat q = normalize(Quat{0.1f, 0.7f, -0.2f, 0.6f});
    // q and -q are the same rotation. Blending them without flipping a sign would pass through
    // zero at 500, so the result must stay at q throughout.
    Built<Quat> b({0, 1000}, {q, -q});
    for (int32_t t : {0, 250, 500, 999}) {
        Quat r = trackEvaluate(b.track, t);
        EXPECT_NEAR(r.x, q.x, 1e-6f) << t;
        EXPECT_NEAR(r.w, q.w, 1e-6f) << t;
    }
}

Vec3 fixedOverride(int32_t t) { return {static_cast<float>(t), 0, 0}; }

TEST(Track, OverrideAndRamp) {
    Track<Vec3> track;
    trackConstruct(track);
    EXPECT_EQ(trackLength(track), 0);
    EXPECT_EQ(track.times.items, nullptr);
    trackBuildRamp(track, Vec3{0, 0, 0}, Vec3{6, 0, 0});
    EXPECT_EQ(trackLength(track), 60000);
    EXPECT_FLOAT_EQ(trackEvaluate(track, 30000).x, 3.0f);
    track.override = fixedOverride;
    // The ramp would give 6 * 123 / 60000 = 0.0123 here; 123 shows that the override takes the
    // place of the keys.
    EXPECT_FLOAT_EQ(trackEvaluate(track, 123).x, 123.0f);
    trackDestroy(track);
    EXPECT_EQ(track.times.items, nullptr);
    EXPECT_EQ(track.values.items, nullptr);
    trackDestroy(track);  // a second destroy frees nothing
}

}  // namespace
