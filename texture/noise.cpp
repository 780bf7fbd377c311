#include "texture/noise.h"

#include <cmath>

namespace {

// sqrt(2) as f32: scales the 2D noise towards -1..1.
constexpr float kSqrt2 = 1.41421356f;

// (1, 1) twice and no (-1, -1): the table the show's textures were made with.
constexpr float kGradients[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                    {1, 1}, {-1, 1}, {1, 1}, {1, -1}};

inline float gradientDot(const int32_t* permutations, int32_t X, int32_t Y, float fx, float fy) {
    const float* g = kGradients[permutations[(permutations[X & 0xFF] + Y) & 0xFF] & 7];
    return g[0] * fx + g[1] * fy;
}

// The period as an integer when it is a whole number the lattice can wrap with integer
// arithmetic (the usual case: fbm's periods are its frequencies), else 0.
inline int32_t wholePeriod(float period) {
    if (!(period >= 1.0f && period <= 16777216.0f)) return 0;
    const int32_t whole = static_cast<int32_t>(period);
    return static_cast<float>(whole) == period ? whole : 0;
}

// floor(x) as an integer, for |x| < 2^31 as the cast of std::floor: the truncation, one less
// below a negative non-whole x. Without SSE4.1 the library floor is a long inline sequence.
inline int32_t floorToInt(float x) {
    const int32_t t = static_cast<int32_t>(x);
    return x < static_cast<float>(t) ? t - 1 : t;
}

// Lattice index of a coordinate wrapped by the period: floor(mod(x, period)) with the truncated
// remainder the hash uses. With a whole period and |x| < 2^31 integers give it exactly (fmod
// is exact): floor(x) mod period for x >= 0; for x < 0 the remainder is negative, so its floor
// is one further down unless x is whole. The library call is left for huge x and fractional
// periods. `ix` is floor(x).
inline int32_t wrappedLattice(float x, int32_t ix, float period, int32_t whole) {
    if (whole > 0 && x >= -2147483648.0f && x < 2147483648.0f) {
        if (x >= 0.0f || static_cast<float>(ix) == x) return ix % whole;
        return (ix + 1) % whole - 1;
    }
    return static_cast<int32_t>(std::floor(modulo(x, period)));
}

// The next lattice index after X, wrapped: X + 1 is a whole float, so with a whole period the
// truncated remainder is C's % exactly.
inline int32_t nextLattice(int32_t X, float period, int32_t whole) {
    if (whole > 0) return (X + 1) % whole;
    return static_cast<int32_t>(std::floor(modulo(static_cast<float>(X + 1), period)));
}

// A cell coordinate (a whole float) wrapped by the period as the cell hash sees it: the
// truncated float remainder, moved up by the period when negative. The remainder of whole
// numbers is exact, so for a whole period and a cell below 2^24 C's % gives the same value;
// a zero remainder keeps the cell's sign (-0 hashes apart from +0), as fmod does.
inline float wrappedCell(float cell, float period, int32_t whole) {
    float w;
    if (whole > 0 && cell > -16777216.0f && cell < 16777216.0f) {
        const int32_t r = static_cast<int32_t>(cell) % whole;
        if (r == 0) return std::signbit(cell) ? -0.0f : 0.0f;
        w = static_cast<float>(r);
    } else {
        w = modulo(cell, period);
    }
    if (w < 0.0f) w += period;
    return w;
}

}  // namespace

float cellCoordinateWrap(float cell, float period) {
    return wrappedCell(cell, period, wholePeriod(period));
}

float noise1D(float x, float period) {
    const int32_t* permutations = permutationTable();
    const int32_t whole = wholePeriod(period);
    const int32_t i = floorToInt(x);
    const float f = x - static_cast<float>(i);
    const int32_t X0 = wrappedLattice(x, i, period, whole);
    const int32_t X1 = nextLattice(X0, period, whole);
    const float g0 = (permutations[X0 & 0xFF] & 1) == 0 ? 1.0f : -1.0f;
    const float g1 = (permutations[X1 & 0xFF] & 1) == 0 ? 1.0f : -1.0f;
    return 2.0f * lerpf(g0 * f, g1 * (x - static_cast<float>(i + 1)), smoother(f));
}

float noise2D(Vec2 p, float period) {
    const int32_t* permutations = permutationTable();
    const int32_t whole = wholePeriod(period);
    const int32_t ix = floorToInt(p.x);
    const int32_t iy = floorToInt(p.y);
    const float fx = p.x - static_cast<float>(ix), fy = p.y - static_cast<float>(iy);
    const float fx1 = p.x - static_cast<float>(ix + 1), fy1 = p.y - static_cast<float>(iy + 1);
    const int32_t X0 = wrappedLattice(p.x, ix, period, whole);
    const int32_t Y0 = wrappedLattice(p.y, iy, period, whole);
    const int32_t X1 = nextLattice(X0, period, whole);
    const int32_t Y1 = nextLattice(Y0, period, whole);
    const float nAA = gradientDot(permutations, X0, Y0, fx, fy);
    const float nAB = gradientDot(permutations, X0, Y1, fx, fy1);
    const float nBA = gradientDot(permutations, X1, Y0, fx1, fy);
    const float nBB = gradientDot(permutations, X1, Y1, fx1, fy1);
    const float sy = smoother(fy);
    const float a = lerpf(nAA, nAB, sy);
    const float b = lerpf(nBA, nBB, sy);
    return lerpf(a, b, smoother(fx)) * kSqrt2;
}

float fbm(Vec2 p, float frequency, float lacunarity, float gain, int32_t octaves) {
    float e = 0.0f;
    float w = 0.00001f;  // keeps the division defined for zero octaves
    float f = frequency;
    for (int32_t k = 0; k < octaves; ++k) {
        const float n = noise2D(p * f, f);
        e = n + e * gain;
        w = w * gain + 1.0f;
        f = f * lacunarity;
    }
    return e / w;
}

CellResult cellNoise(Vec2 p, float period, float jitter, float metric) {
    CellResult r;
    r.f1 = r.f2 = r.f3 = r.f4 = 1e30f;
    r.border = 1e30f;
    r.cellId = 0;
    r.nearest = {0.0f, 0.0f};
    const int32_t whole = wholePeriod(period);
    const Vec2 base = truncate(p);
    Vec2 points[9];
    int32_t n = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const Vec2 cell = base + Vec2{static_cast<float>(dx), static_cast<float>(dy)};
            const Vec2 w = {wrappedCell(cell.x, period, whole), wrappedCell(cell.y, period, whole)};
            const uint32_t h = hashData(&w, 8);
            Rng rng = {h};
            const float rx = rngUnit(rng);
            const float ry = rngUnit(rng);
            const Vec2 q = cell + vec2(0.5f) + (Vec2{rx, ry} - vec2(0.5f)) * jitter;
            points[n++] = q;

            const Vec2 a = abs(q - p);
            const float manhattan = a.x + a.y;
            const float euclid = length(a);
            const float chebyshev = maxf(a.x, a.y);
            float d;
            if (metric <= 1.0f) {
                d = lerpf(manhattan, euclid, metric);
            } else if (metric <= 2.0f) {
                d = lerpf(euclid, chebyshev, metric - 1.0f);
            } else {
                d = lerpf(chebyshev, manhattan, metric - 2.0f);
            }

            // Ascending insertion; an equal value goes after the stored one.
            if (d < r.f1) {
                r.f4 = r.f3;
                r.f3 = r.f2;
                r.f2 = r.f1;
                r.f1 = d;
                r.cellId = h;
                r.nearest = q;
            } else if (d < r.f2) {
                r.f4 = r.f3;
                r.f3 = r.f2;
                r.f2 = d;
            } else if (d < r.f3) {
                r.f4 = r.f3;
                r.f3 = d;
            } else if (d < r.f4) {
                r.f4 = d;
            }
        }
    }
    // Distance to the bisector between the nearest feature and each other one, Euclidean
    // whatever the metric.
    const Vec2 vn = r.nearest - p;
    for (int32_t i = 0; i < 9; ++i) {
        const Vec2 v = points[i] - p;
        const Vec2 between = v - vn;
        if (length(between) > 0.001f) {
            r.border = minf(r.border, dot((v + vn) * 0.5f, normalize(between)));
        }
    }
    return r;
}

float cellFbm(Vec2 p, float frequency, int32_t octaves, float gain, float floor) {
    float e = 0.0f;
    float w = 0.00001f;
    float f = frequency;
    for (int32_t k = 0; k < octaves; ++k) {
        const CellResult r = cellNoise(p * f, f, 1.0f, 2.5f);
        const float s = floor + (1.0f - floor) * idUnit(r);
        e = s * (r.f2 - r.f1) + e * gain;
        w = w * gain + 1.0f;
        f = f * 2.0f;
    }
    return e / w;
}

BrickResult brickLayout(int32_t columns, int32_t rows, float stagger, Vec2 p) {
    const float fcolumns = static_cast<float>(columns), frows = static_cast<float>(rows);
    BrickResult b;
    b.row = static_cast<int32_t>(std::floor(p.y * frows));
    const float shifted = p.x + stagger * 0.25f * static_cast<float>(b.row);
    b.column = static_cast<int32_t>(std::floor(shifted * fcolumns));
    const Vec2 q = {shifted * fcolumns, p.y * frows};
    const Vec2 cell = truncate(q);
    b.local = q - cell;
    const Vec2 e = vec2(1.0f) - abs(b.local * 2.0f - vec2(1.0f));
    b.edge = minf(e.x / fcolumns, e.y / frows);
    b.random = hashToUnit(cell);
    return b;
}

float boxDistance(Vec2 p, Vec2 halfSize) {
    const Vec2 a = abs(p) - halfSize;
    return maxf(a.x, a.y);
}

float planeDistance(Vec2 p, Vec2 n, float d) { return dot(normalize(n), p) - d; }

float triangleDistance(Vec2 p) {
    return maxf(maxf(planeDistance(p, {-5.0f, 1.0f}, 0.09f), planeDistance(p, {-1.0f, -1.0f}, -0.06f)),
                planeDistance(p, {1.0f, 0.0f}, 0.0f));
}
