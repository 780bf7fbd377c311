// Control-point splines: the three evaluation modes, uniform parameters, colours, constant
// curves, and the show's 46 animation curves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/spline.h"

namespace {

struct SplineCase {
    const char* name;
    std::vector<float> keys;  // stride 2: (parameter, value)
    // The cases show 1 as smoothstep and 2 as Catmull-Rom, while 0, 3 and 5 interpolate linearly.
    int32_t mode;
    float x;
    float expected;
};

// Smoothstep at 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625, times 10. Catmull-Rom halfway
// between keys weighs four values by -1/16, 9/16, 9/16, -1/16; at the left end the first key
// stands in for its missing neighbour, so 0, 0, 1, 2 give 7/16 = 0.4375. At a repeated parameter
// the linear modes take the later key, whereas the Catmull-Rom case takes the earlier one.
TEST(SplineTest, ScalarEvaluationInEveryMode) {
    const SplineCase cases[] = {
        {"linear inside", {0, 0, 1, 10}, 0, 0.25f, 2.5f},
        {"linear below the first key", {0, 0, 1, 10}, 0, -1.0f, 0.0f},
        {"linear beyond the last key", {0, 0, 1, 10}, 0, 2.0f, 10.0f},
        {"linear at a key", {0, 0, 1, 10, 3, 4}, 0, 1.0f, 10.0f},
        {"modes 3 and 5 are linear too", {0, 0, 1, 10}, 5, 0.25f, 2.5f},
        {"smoothstep", {0, 0, 1, 10}, 1, 0.25f, 1.5625f},
        {"smoothstep at the middle", {0, 0, 1, 10}, 1, 0.5f, 5.0f},
        {"before a jump", {0, 0, 5, 0, 5, 1, 10, 1}, 0, 4.9f, 0.0f},
        {"at a jump: the walk passes both equal keys", {0, 0, 5, 0, 5, 1, 10, 1}, 0, 5.0f, 1.0f},
        {"equal final parameters, x beyond", {0, 0, 5, 2, 5, 7}, 0, 6.0f, 7.0f},
        {"equal final parameters, x at them", {0, 0, 5, 2, 5, 7}, 0, 5.0f, 7.0f},
        {"second parameter below the first, x >= 0", {199680, 0, 0, 1}, 0, 100000.0f, 1.0f},
        {"second parameter below the first, x < 0 (fraction clamps)",
         {199680, 0, 0, 1},
         0,
         -5.0f,
         1.0f},
        {"single key", {3, 42}, 0, -100.0f, 42.0f},
        {"Catmull-Rom reproduces a line inside",
         {0, 0, 1.0f / 3, 1, 2.0f / 3, 2, 1, 3},
         2,
         0.5f,
         1.5f},
        {"Catmull-Rom clamps the missing left neighbour",
         {0, 0, 1.0f / 3, 1, 2.0f / 3, 2, 1, 3},
         2,
         1.0f / 6,
         0.4375f},
        {"Catmull-Rom clamps the missing right neighbour",
         {0, 0, 1.0f / 3, 1, 2.0f / 3, 2, 1, 3},
         2,
         5.0f / 6,
         2.5625f},
        {"Catmull-Rom exactly at a key", {0, 0, 1.0f / 3, 1, 2.0f / 3, 2, 1, 3}, 2, 2.0f / 3, 2.0f},
        {"Catmull-Rom below the first key", {0, 5, 1, 6, 2, 9}, 2, -1.0f, 5.0f},
        {"Catmull-Rom beyond the last key", {0, 5, 1, 6, 2, 9}, 2, 3.0f, 9.0f},
        {"Catmull-Rom after a repeated parameter", {0, 0, 1, 4, 1, 8, 2, 8}, 2, 1.0f, 4.0f},
    };
    for (const SplineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Spline s;
        // The key count is the number of floats divided by the stride 2, not the length of the
        // list.
        initSpline(s, 2, c.keys.data(), static_cast<int32_t>(c.keys.size() / 2), c.mode);
        EXPECT_NEAR(evaluateScalar(s, c.x), c.expected, 1e-5f);
    }
}

// An untouched spline has no keys to read, and its mode is smoothstep, not the linear mode 0, so
// code that fills the fields by hand must set the mode too.
TEST(SplineTest, DefaultSplineIsEmptySmoothstep) {
    Spline s;
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.stride, 0);
    EXPECT_EQ(s.keyCount, 0);
    EXPECT_EQ(s.mode, 1);
}

TEST(SplineTest, VectorValuesInterpolateTogether) {
    // Stride 4 means one parameter followed by three components, so the keys are (0,10,20) at 0
    // and (1,20,40) at 1.
    const float keys[] = {0, 0, 10, 20, 1, 1, 20, 40};
    Spline s;
    initSpline(s, 4, keys, 2, kSplineLinear);
    Vec3 v = evaluateVec3(s, 0.5f);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 15.0f);
    EXPECT_FLOAT_EQ(v.z, 30.0f);

    // Catmull-Rom through (0, 0), (1, 2), (2, 4), (3, 6) for both components of a Vec2.
    const float path[] = {0, 0, 0, 1, 1, 2, 2, 2, 4, 3, 3, 6};
    // The same object is set up again, so stride, key count and mode from the first use must all
    // be replaced.
    initSpline(s, 3, path, 4, kSplineCatmullRom);
    // Halfway between the second and third keys both neighbours exist, so no end clamping bends
    // the line and the result is the plain midpoint (1.5, 3).
    Vec2 p = evaluateVec2(s, 1.5f);
    EXPECT_NEAR(p.x, 1.5f, 1e-5f);
    EXPECT_NEAR(p.y, 3.0f, 1e-5f);
}

TEST(SplineTest, UniformParametersSpreadKeysOverZeroToOne) {
    float table[21];
    for (float& f : table) f = -7.0f;
    // The second argument counts floats, not keys: 21 floats at stride 3 are 7 keys. Dividing by
    // 6, one less than the key count, puts the last key at exactly 1.
    setUniformParameters(table, 21, 3);
    for (int k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(table[3 * k], k / 6.0f) << "key " << k;
        EXPECT_EQ(table[3 * k + 1], -7.0f);  // values untouched
        EXPECT_EQ(table[3 * k + 2], -7.0f);
    }
}

// The components are multiplied by 10^(5e) - 1, where e is the fourth value. For e = 0.2 that is
// 10 - 1 = 9, so (1, 0.5, 0) becomes (9, 4.5, 0). Subtracting 1 makes e = 0 fully black.
TEST(SplineTest, ColourScalesByTenToTheFiveE) {
    const float keys[] = {0, 1, 0.5f, 0, 0.2f, 100, 1, 1, 1, 0};
    Spline s;
    initSpline(s, 5, keys, 2, kSplineLinear);
    Vec3 c = evaluateColour(s, 0.0f);
    EXPECT_NEAR(c.x, 9.0f, 1e-4f);
    EXPECT_NEAR(c.y, 4.5f, 1e-4f);
    EXPECT_NEAR(c.z, 0.0f, 1e-6f);
    Vec3 black = evaluateColour(s, 100.0f);  // e = 0
    EXPECT_NEAR(black.x, 0.0f, 1e-6f);
}

// Single-key rows may hold data in the slot that is otherwise the parameter, so the copy starts
// there. It writes as many floats as the stride, here 4, and the marker in out[4] proves that it
// stops.
TEST(SplineTest, ReadFirstKeyCopiesTheParameterSlotToo) {
    const float keys[] = {0.19921875f, 0.49609375f, 0.796875f, 0.0f, 99.0f};
    Spline s;
    initSpline(s, 4, keys, 1, 3);
    float out[5] = {-1, -1, -1, -1, -1};
    readFirstKey(s, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], keys[i]);
    EXPECT_EQ(out[4], -1.0f);
}

// ---- the static table -----------------------------------------------------------------------

class StaticSplines : public ::testing::Test {
protected:
    // The table must be built before staticSpline is read, and once for the whole group is enough
    // because these tests only read it.
    static void SetUpTestSuite() { buildStaticSplines(); }
};

// The rows hold no offsets of their own: a spline starts where the previous one ends, after stride
// * keyCount floats. A wrong stride or key count in one row would therefore shift the splines
// after it.
TEST_F(StaticSplines, RowsConsumeThePoolExactly) {
    EXPECT_EQ(staticSplinePoolSize(), 578);
    int32_t used = 0;
    const StaticSplineRow* rows = staticSplineRows();
    for (int32_t i = 0; i < kStaticSplineCount; ++i) {
        const Spline& s = staticSpline(i);
        EXPECT_EQ(s.data, staticSplinePool() + used) << "spline " << i;
        EXPECT_EQ(s.stride, rows[i].stride);
        EXPECT_EQ(s.keyCount, rows[i].keyCount);
        EXPECT_EQ(s.mode, rows[i].mode);
        used += rows[i].stride * rows[i].keyCount;
    }
    // Reaching the pool size exactly rules out leftover floats at the end, which the start checks
    // above cannot notice.
    EXPECT_EQ(used, 578);
}

TEST_F(StaticSplines, RowShapesAreTheShows) {
    const StaticSplineRow* rows = staticSplineRows();
    struct Expected {
        int32_t index, stride, keys, mode;
    };
    // A sample covering modes 0 to 3 and 5 and strides 2 to 5, so a swap between the columns of a
    // row shows up.
    const Expected spots[] = {{0, 5, 1, 5},  {3, 2, 20, 2}, {4, 3, 10, 2}, {5, 4, 1, 3},
                              {15, 2, 3, 0}, {18, 5, 5, 0}, {22, 5, 7, 2}, {27, 4, 6, 0},
                              {28, 5, 14, 2}, {32, 2, 4, 1}, {33, 2, 12, 5}, {45, 2, 4, 5}};
    for (const Expected& e : spots) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(rows[e.index].stride, e.stride);
        EXPECT_EQ(rows[e.index].keyCount, e.keys);
        EXPECT_EQ(rows[e.index].mode, e.mode);
    }
}

struct CurveCase {
    int32_t spline;
    float ms;
    float expected;
};

TEST_F(StaticSplines, ScalarCurvesAtChosenTimes) {
    // At a cut the later key wins, so spline 15 already has its new value at 9216 itself. The last
    // case works back from the key at 34816: the value there, less the slope times the 4816 ms
    // still to go.
    const CurveCase cases[] = {
        // The show's fade in and out.
        {45, 0, 0},
        {45, 500, 0.5f},
        {45, 1000, 1},
        {45, 100000, 1},
        {45, 226304, 1},
        {45, 227840, 0.5f},
        {45, 229376, 0},
        {45, 235000, 0},
        // Smoothstep pulse with a repeated key at its top.
        {32, 4480, 0},
        {32, 4976, 0.5f},
        {32, 5472, 1},
        {32, 7200, 0},
        // A cut: two keys at 9216.
        {15, 9215, 0.0099487305f},
        {15, 9216, 0.079589844f},
        // Catmull-Rom exactly at keys, including the repeated 22016 and the triple 29952.
        {3, 6240, 5.0625f},
        {3, 22016, 0.6484375f},
        {3, 29952, -6.9375f},
        {3, 51712, -78.5f},
        {3, 60000, -78.5f},
        {2, 30000, 0.5078125f - (0.5078125f + 0.48828125f) * (34816 - 30000) / (34816 - 23936)},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "spline " << c.spline << " at " << c.ms);
        EXPECT_NEAR(evaluateScalar(staticSpline(c.spline), c.ms), c.expected, 1e-5f);
    }
}

// The second key lies before the first in time. Times at or past it run off the end of the curve,
// and earlier ones get a fraction above 1 that is clamped, so both routes end at the second key.
// Exact comparison shows that no trace of the first key is mixed in.
TEST_F(StaticSplines, BackwardParameterGivesTheSecondKeyEverywhere) {
    const Spline& s = staticSpline(25);
    for (float ms : {-10.0f, 0.0f, 1000.0f, 199680.0f, 209920.0f, 235000.0f}) {
        SCOPED_TRACE(ms);
        Vec4 v = evaluateVec4(s, ms);
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 0.69921875f);
        EXPECT_EQ(v.z, 0.4609375f);
        EXPECT_EQ(v.w, 0.0099487305f);
    }
}

TEST_F(StaticSplines, ConstantRowsReadAsVectors) {
    struct Constant {
        int32_t spline;
        float v[4];
    };
    const Constant cases[] = {
        {5, {0.19921875f, 0.49609375f, 0.796875f, 0}},
        {29, {0.3984375f, 0.75f, 0.796875f, 0.19921875f}},
        {39, {0.29882812f, 0.796875f, 2, 0}},
        {42, {1, 0.90234375f, 0.74609375f, 0.8125f}},
    };
    for (const Constant& c : cases) {
        SCOPED_TRACE(c.spline);
        // Four floats are enough because these rows have stride 4; a row with a larger stride
        // would need a larger buffer.
        float out[4];
        // Evaluating such a row would treat its first float as a time and drop it, so the whole
        // key is read instead.
        readFirstKey(staticSpline(c.spline), out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.v[i]);
    }
}

TEST_F(StaticSplines, ColourCurveAcrossACut) {
    // Spline 35 jumps at 29440 and goes dark at 38912.
    const Spline& s = staticSpline(35);
    Vec3 lit = evaluateColour(s, 30000);
    // The colour's gain is 10^(5e) - 1 with e = 0.48828125, roughly 275. Neighbouring floats of
    // that size are about 3e-5 apart, so the tolerances below scale with the gain instead of using
    // a fixed 1e-5.
    const float gain = std::pow(10.0f, 5 * 0.48828125f) - 1;
    EXPECT_NEAR(lit.x, gain, gain * 1e-5f);
    EXPECT_NEAR(lit.y, 0.75f * gain, gain * 1e-5f);
    Vec3 dark = evaluateColour(s, 38912);
    EXPECT_NEAR(length(dark), 0.0f, 1e-6f);
}

}  // namespace
