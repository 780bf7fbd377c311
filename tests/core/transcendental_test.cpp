// Core's own sin, cos, tan, atan2, exp2, log2 and pow: their error against the C library's
// double functions (in float ulps of the true value), their special values, and one hash of
// their bits over a fixed sample that the Linux and the Windows test programs must both give.
#include "core/transcendental.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "core/random.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// |got - want| in units of the last place of the float nearest to want.
double ulpError(float got, double want) {
    // An infinite true value has no ulp, so only the infinity of the same sign counts as right;
    // every other result is infinitely wrong.
    if (std::isinf(want)) return got == static_cast<float>(want) ? 0.0 : kInf;
    const float nearest = std::fabs(static_cast<float>(want));
    // Past the largest float the nearest is infinity, where the gap to the next float would be
    // infinity minus infinity. 2^104 is used instead, the spacing of floats from 2^127 up.
    // Elsewhere the gap is taken away from zero: 2^-23 at 1.
    const double ulp = std::isinf(nearest)
                           ? std::ldexp(1.0, 104)
                           : double(std::nextafter(nearest, kInf)) - double(nearest);
    return std::fabs(double(got) - want) / ulp;
}

// Both callables take one argument, so functions of two arguments are wrapped in lambdas that fix
// the other one.
struct Sweep {
    const char* name;
    double lo, hi;  // arguments lo..hi, evenly spaced
    std::function<float(float)> ours;
    std::function<double(double)> reference;
};

// Max ulp error over n arguments; the bound reached is printed for the record.
double maxError(const Sweep& s, int n) {
    double worst = 0.0;
    float worstAt = 0.0f;
    for (int i = 0; i <= n; ++i) {
        // Rounding to float comes first and both functions then get this same value, so the
        // rounding of the argument is not counted as an error. As i runs up to and including n,
        // both ends are tried.
        const float x = static_cast<float>(s.lo + (s.hi - s.lo) * i / n);
        const double e = ulpError(s.ours(x), s.reference(x));
        if (e > worst) worst = e, worstAt = x;
    }
    std::printf("%-26s max %.7f ulp (at %.9g)\n", s.name, worst, worstAt);
    return worst;
}

TEST(Transcendental, WithinHalfAnUlpAndABitOfTheTrueValue) {
    // The references repeat a constant as the float that ours receives: 2.2f is about 2.20000005,
    // and using the double 2.2 instead would add an error of more than the bound at large x. The
    // exp2 range starts at -149.5 to take in subnormal results and stops before 128, where the
    // result overflows.
    const Sweep sweeps[] = {
        {"sin [-pi, pi]", -3.2, 3.2, sine, [](double x) { return std::sin(x); }},
        {"sin [-1e4, 1e4]", -1e4, 1e4, sine, [](double x) { return std::sin(x); }},
        {"cos [-pi, pi]", -3.2, 3.2, cosine, [](double x) { return std::cos(x); }},
        {"cos [-1e4, 1e4]", -1e4, 1e4, cosine, [](double x) { return std::cos(x); }},
        {"tan [-1.57, 1.57]", -1.57, 1.57, tangent, [](double x) { return std::tan(x); }},
        {"tan [-100, 100]", -100, 100, tangent, [](double x) { return std::tan(x); }},
        {"exp2 [-149, 128)", -149.5, 127.99, twoToThe, [](double x) { return std::exp2(x); }},
        {"exp2 [-1, 1]", -1, 1, twoToThe, [](double x) { return std::exp2(x); }},
        {"log2 (0, 4]", 1e-7, 4, logBase2, [](double x) { return std::log2(x); }},
        {"log2 [0.5, 2]", 0.5, 2, logBase2, [](double x) { return std::log2(x); }},
        {"log2 [1, 1e30]", 1, 1e30, logBase2, [](double x) { return std::log2(x); }},
        {"atan2(x, 1) [-10, 10]", -10, 10, [](float x) { return arctan2(x, 1.0f); },
         [](double x) { return std::atan2(x, 1.0); }},
        {"atan2(1, x) [-10, 10]", -10, 10, [](float x) { return arctan2(1.0f, x); },
         [](double x) { return std::atan2(1.0, x); }},
        {"atan2(-0.3, x) [-1, 1]", -1, 1, [](float x) { return arctan2(-0.3f, x); },
         [](double x) { return std::atan2(double(-0.3f), x); }},
        {"pow(x, 2.2) [0, 100]", 0.001, 100, [](float x) { return power(x, 2.2f); },
         [](double x) { return std::pow(x, double(2.2f)); }},
        {"pow(x, 1/2.2) [0, 1]", 0.0001, 1, [](float x) { return power(x, 1.0f / 2.2f); },
         [](double x) { return std::pow(x, double(1.0f / 2.2f)); }},
        {"pow(0.9, y) [-600, 600]", -600, 600, [](float y) { return power(0.9f, y); },
         [](double y) { return std::pow(double(0.9f), y); }},
        {"pow(1000, y) [-12, 12]", -12, 12, [](float y) { return power(1000.0f, y); },
         [](double y) { return std::pow(1000.0, y); }},
    };
    // Rounding a true value to the nearest float already costs up to 0.5 ulp, so 0.501 leaves a
    // thousandth of an ulp for the error made before that last rounding.
    for (const Sweep& s : sweeps) EXPECT_LE(maxError(s, 400000), 0.501) << s.name;
}

TEST(Transcendental, SpecialValues) {
    struct Case {
        const char* name;
        float got, want;
    };
    // At base 0, power gives 0 for the exponents 0 and -2, where std::pow gives 1 and infinity, so
    // the two cannot be swapped freely.
    const Case cases[] = {
        {"sin 0", sine(0.0f), 0.0f},
        {"cos 0", cosine(0.0f), 1.0f},
        {"tan 0", tangent(0.0f), 0.0f},
        {"sin pi/2", sine(1.5707964f), 1.0f},
        {"cos pi", cosine(3.1415927f), -1.0f},
        {"exp2 0", twoToThe(0.0f), 1.0f},
        {"exp2 10", twoToThe(10.0f), 1024.0f},
        {"exp2 -3", twoToThe(-3.0f), 0.125f},
        {"exp2 -149", twoToThe(-149.0f), std::numeric_limits<float>::denorm_min()},
        {"exp2 128", twoToThe(128.0f), kInf},
        {"exp2 -200", twoToThe(-200.0f), 0.0f},
        {"exp2 inf", twoToThe(kInf), kInf},
        {"exp2 -inf", twoToThe(-kInf), 0.0f},
        {"log2 1", logBase2(1.0f), 0.0f},
        {"log2 8", logBase2(8.0f), 3.0f},
        {"log2 0.25", logBase2(0.25f), -2.0f},
        {"log2 smallest subnormal", logBase2(std::numeric_limits<float>::denorm_min()), -149.0f},
        {"log2 0", logBase2(0.0f), -kInf},
        {"log2 inf", logBase2(kInf), kInf},
        {"pow(0, -2)", power(0.0f, -2.0f), 0.0f},
        {"pow(0, 0)", power(0.0f, 0.0f), 0.0f},
        {"pow(5, 0)", power(5.0f, 0.0f), 1.0f},
        {"pow(4, 0.5)", power(4.0f, 0.5f), 2.0f},
        {"pow(2, 10)", power(2.0f, 10.0f), 1024.0f},
        {"pow(10, 3)", power(10.0f, 3.0f), 1000.0f},
        {"atan2(0, 1)", arctan2(0.0f, 1.0f), 0.0f},
        {"atan2(1, 0)", arctan2(1.0f, 0.0f), 1.5707964f},
        {"atan2(0, -1)", arctan2(0.0f, -1.0f), 3.1415927f},
        {"atan2(-0, -1)", arctan2(-0.0f, -1.0f), -3.1415927f},
        {"atan2(0, -0)", arctan2(0.0f, -0.0f), 3.1415927f},
        {"atan2(-1, -1)", arctan2(-1.0f, -1.0f), -2.3561945f},
        {"atan2(inf, inf)", arctan2(kInf, kInf), 0.7853982f},
        {"atan2(1, -inf)", arctan2(1.0f, -kInf), 3.1415927f},
        {"atan2(-inf, 5)", arctan2(-kInf, 5.0f), -1.5707964f},
    };
    // The comparison is exact, but it takes 0 and -0 as equal and NaN as unequal even to itself,
    // so both are checked apart below.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // Signs of zero as the C library gives them.
    EXPECT_TRUE(std::signbit(sine(-0.0f)));
    EXPECT_TRUE(std::signbit(arctan2(-0.0f, 1.0f)));
    EXPECT_FALSE(std::signbit(arctan2(0.0f, 0.0f)));

    // NaN comes from a NaN argument, from a periodic function at infinity, from the log of a
    // negative number and from a negative base with a fractional exponent.
    for (float v : {sine(kNaN), cosine(kInf), tangent(-kInf), twoToThe(kNaN), logBase2(-1.0f),
                    logBase2(kNaN), arctan2(kNaN, 1.0f), arctan2(1.0f, kNaN), power(-8.0f, 0.5f)})
        EXPECT_TRUE(std::isnan(v));
}

// The bits of every function over a fixed sample. The same test runs in the Windows build
// under Wine: a different hash there means the builds round differently again.
TEST(Transcendental, SameBitsInEveryBuild) {
    uint32_t h = kFnvOffsetBasis;
    // The running hash goes back in as the seed, so the 140000 results form one chain. Their raw
    // bytes are hashed, so one differing last bit, or the sign of a zero, changes the end value.
    auto add = [&h](float v) { h = hashBytes(&v, sizeof v, h); };
    Rng rng{0};
    for (int i = 0; i < 20000; ++i) {
        // Drawn in separate statements, so that the order of the draws is fixed; as arguments of
        // one call they could be evaluated in another order. Changing a range, the order or the
        // number of rounds changes the expected hash.
        const float a = rngRange(rng, -2000.0f, 2000.0f);
        const float b = rngRange(rng, -3.0f, 3.0f);
        const float p = rngRange(rng, 0.0f, 50.0f);
        add(sine(a));
        add(cosine(b));
        add(tangent(b));
        add(arctan2(a, b));
        add(twoToThe(b * 40.0f));
        add(logBase2(p));
        add(power(p, b));
    }
    EXPECT_EQ(h, 0xcf74a6dcu) << std::hex << "hash " << h;
}

}  // namespace
