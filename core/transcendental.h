// The show's own sin, cos, tan, atan2, exp2, log2 and pow. The C libraries of the two builds
// (glibc on Linux, mingw's on 32-bit Windows) round these differently in the last bits, which
// made the generated meshes and textures differ between the builds. These are written in plain
// double arithmetic (+, -, *, / and exact bit operations only), so every build that computes
// doubles in IEEE SSE2 without contraction gets the same bits, and each float result is the
// double result rounded once: within 0.5 ulp of the true value plus a few 1e-14 relative
// (tests/core/transcendental_test.cpp measures it against the C library).
//
// sin, cos and tan reduce by pi/2 in three parts (Cody-Waite): accurate for |x| up to about
// 1e6, still deterministic but less accurate beyond. Content uses arguments below 1e4.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace transcendental {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3: the first two hold 33 bits each, so k times them is
// exact for |k| < 2^20.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
constexpr double kLn2 = 6.93147180559945286227e-01;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kSqrt2 = 1.41421356237309514547e+00;
constexpr double kSqrt3 = 1.73205080756887719318e+00;
constexpr double kTanPiOver12 = 2.67949192431122696e-01;  // 2 - sqrt(3)
constexpr double kPiOver6 = 5.23598775598298815658e-01;

inline double absolute(double x) { return x < 0.0 ? -x : x; }
inline bool negative(double x) { return (std::bit_cast<uint64_t>(x) >> 63) != 0; }  // -0 too
// Largest integer not above x (at 2^52 and beyond x is an integer already; NaN stays NaN).
inline double floorOf(double x) {
    double t;  // x truncated towards zero; the 32-bit conversion is one instruction on SSE2
    if (absolute(x) < 2147483648.0) t = static_cast<double>(static_cast<int32_t>(x));
    else if (absolute(x) < 4503599627370496.0) t = static_cast<double>(static_cast<int64_t>(x));
    else return x;
    return t > x ? t - 1.0 : t;
}
// 2^n for an integer n in -1022..1023.
inline double powerOfTwo(int32_t n) {
    return std::bit_cast<double>(static_cast<uint64_t>(n + 1023) << 52);
}

// c0 + x (c1 + x (c2 + ...)): the series' coefficients from the lowest power, evaluated from
// the highest down, one multiply and one add a term in this order (which fixes the bits).
template <typename... Higher>
constexpr double polynomial(double x, double c0, Higher... higher) {
    if constexpr (sizeof...(higher) == 0) return c0;
    else return c0 + x * polynomial(x, higher...);
}

// sin and cos of r for |r| <= pi/4 (a little more is fine): Taylor series to r^13 and r^14,
// whose first left-out terms are below 3e-14 and 1e-15 relative.
inline double sinKernel(double r) {
    const double r2 = r * r;
    return r + r * r2 *
                   polynomial(r2, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0,
                              -1.0 / 39916800.0, 1.0 / 6227020800.0);
}
inline double cosKernel(double r) {
    const double r2 = r * r;
    return polynomial(r2, 1.0, -0.5, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0,
                      1.0 / 479001600.0, -1.0 / 87178291200.0);
}

// x = k pi/2 + r with |r| <= pi/4; quadrant = k mod 4 (0..3, or NaN for x infinite or NaN).
inline double reduceHalfPi(double x, double* quadrant) {
    const double k = floorOf(x * kTwoOverPi + 0.5);
    *quadrant = k - 4.0 * floorOf(k * 0.25);
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

inline void sinCos(double x, double* s, double* c) {
    double q;
    const double r = reduceHalfPi(x, &q);
    const double sr = sinKernel(r), cr = cosKernel(r);
    if (q == 0.0) {
        *s = sr, *c = cr;
    } else if (q == 1.0) {
        *s = cr, *c = -sr;
    } else if (q == 2.0) {
        *s = -sr, *c = -cr;
    } else if (q == 3.0) {
        *s = -cr, *c = sr;
    } else {
        *s = *c = r;  // NaN
    }
}

// atan(u) for |u| <= 2 - sqrt(3): Taylor series to u^21, the first left-out term below 1e-14
// relative.
inline double atanKernel(double u) {
    const double u2 = u * u;
    return u + u * u2 *
                   polynomial(u2, -1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 1.0 / 9.0, -1.0 / 11.0,
                              1.0 / 13.0, -1.0 / 15.0, 1.0 / 17.0, -1.0 / 19.0, 1.0 / 21.0);
}
// atan(t) for 0 <= t <= 1: above tan(pi/12) through atan(t) = pi/6 + atan((t sqrt3 - 1) / (t + sqrt3)).
inline double atanUnit(double t) {
    if (t <= kTanPiOver12) return atanKernel(t);
    return kPiOver6 + atanKernel((t * kSqrt3 - 1.0) / (t + kSqrt3));
}

inline double atan2Of(double y, double x) {
    if (y != y || x != x) return y + x;
    const double ay = absolute(y), ax = absolute(x);
    const bool steep = ay > ax;
    const double num = steep ? ax : ay, den = steep ? ay : ax;
    double a;
    if (den == 0.0) a = 0.0;                                                 // both zero
    else if (num == std::numeric_limits<double>::infinity()) a = kPi * 0.25;  // both infinite
    else a = atanUnit(num / den);
    if (steep) a = kHalfPi - a;
    if (negative(x)) a = kPi - a;
    return negative(y) ? -a : a;
}

// 2^x: x = n + f with |f| <= 1/2, 2^f = e^(f ln 2) by its Taylor series to the 12th power
// (first left-out term below 2e-16), scaled by 2^n in two exact steps.
inline double exp2Of(double x) {
    if (x != x) return x;
    if (x > 1100.0) return std::numeric_limits<double>::infinity();
    if (x < -1100.0) return 0.0;
    const double n = floorOf(x + 0.5);
    const double t = (x - n) * kLn2;
    const double p = polynomial(t, 1.0, 1.0, 0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0,
                                1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0,
                                1.0 / 39916800.0, 1.0 / 479001600.0);  // 1/n! up to 1/12!
    const int32_t half = static_cast<int32_t>(n) / 2;
    return p * powerOfTwo(half) * powerOfTwo(static_cast<int32_t>(n) - half);
}

// log2 x = e + ln(m) / ln 2 with x = m 2^e, m in [sqrt(1/2), sqrt(2)]; ln m = 2 atanh(s) with
// s = (m - 1) / (m + 1), |s| <= 0.172, by its series to s^19 (first left-out term below 3e-17
// relative).
inline double log2Of(double x) {
    if (x != x || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (x == std::numeric_limits<double>::infinity()) return x;
    int32_t e = 0;
    if (x < 2.2250738585072014e-308) {  // subnormal: make it normal first
        x *= 18014398509481984.0;       // 2^54
        e = -54;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    e += static_cast<int32_t>((bits >> 52) & 0x7FF) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > kSqrt2) {
        m *= 0.5;
        e += 1;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double p = polynomial(s2, 1.0, 1.0 / 3.0, 1.0 / 5.0, 1.0 / 7.0, 1.0 / 9.0, 1.0 / 11.0,
                                1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0);
    return static_cast<double>(e) + 2.0 * s * p * kInvLn2;
}

}  // namespace transcendental

inline float sine(float x) {
    if (x == 0.0f) return x;  // keeps the sign of zero
    double s, c;
    transcendental::sinCos(x, &s, &c);
    return static_cast<float>(s);
}
inline float cosine(float x) {
    double s, c;
    transcendental::sinCos(x, &s, &c);
    return static_cast<float>(c);
}
inline float tangent(float x) {
    if (x == 0.0f) return x;
    double s, c;
    transcendental::sinCos(x, &s, &c);
    return static_cast<float>(s / c);
}
// The angle of (x, y) in -pi..pi, with the C library's rules for zeros and infinities.
inline float arctan2(float y, float x) { return static_cast<float>(transcendental::atan2Of(y, x)); }
inline float twoToThe(float x) { return static_cast<float>(transcendental::exp2Of(x)); }
// -inf for 0, NaN below 0.
inline float logBase2(float x) { return static_cast<float>(transcendental::log2Of(x)); }
// x^y as 2^(y log2 x) with the product kept in double; 0 for x = 0 whatever y is (meant for
// x >= 0: negative x gives NaN).
inline float power(float x, float y) {
    if (x == 0.0f) return 0.0f;
    return static_cast<float>(
        transcendental::exp2Of(static_cast<double>(y) * transcendental::log2Of(x)));
}
