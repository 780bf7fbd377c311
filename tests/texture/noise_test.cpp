/*
 * Checks the gradient noise, the cell noise, their octave sums, the brick layout and a few signed
 * distance functions. Expected values come from points where the answer is known by geometry, such
 * as lattice points, cell centres and brick centres. Tiling is tested by moving a point by whole
 * periods. Where the noise wraps coordinates by a faster route, its bits are compared with a plain
 * float version written out here, so a change in rounding or in the sign of zero fails.
 */
#include "texture/noise.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"

namespace {

TEST(Noise2D, ZeroAtLatticePoints) {
    // At a lattice point the offset from its own corner is (0, 0), so that corner's dot product is
    // 0, and the other corners get no weight. The cases include a point beyond its period (12 with
    // period 10) and a negative one.
    const struct {
        Vec2 p;
        float period;
    } cases[] = {{{0, 0}, 8}, {{3, 5}, 8}, {{7, 7}, 8}, {{12, 1}, 10}, {{127, 64}, 128},
                 {{-3, -2}, 4}, {{40, 2}, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(noise2D(c.p, c.period), 0.0f) << c.p.x << ", " << c.p.y;
    }
}

TEST(Noise2D, RepeatsWithItsPeriod) {
    const float periods[] = {2, 3, 8, 10, 40, 128};
    for (float period : periods) {
        for (int32_t i = 0; i < 40; ++i) {
            // Points spread over the first period, off the lattice, in sixteenths so that adding
            // the period is exact.
            const Vec2 p = {std::fmod(0.375f + 0.6875f * i, period), std::fmod(0.0625f + 1.1875f * i, period)};
            const float n = noise2D(p, period);
            EXPECT_EQ(noise2D(p + Vec2{period, 0}, period), n) << period;
            EXPECT_EQ(noise2D(p + Vec2{0, period}, period), n) << period;
            // Moves the two axes by different numbers of periods at once.
            EXPECT_EQ(noise2D(p + Vec2{2 * period, period}, period), n) << period;
        }
    }
}

// The lattice wrap as written out: floor of the truncated float remainder. The noise computes it
// with integers where that is exact; any point, sign or period must give the same bits.
float referenceNoise2D(Vec2 p, float period) {
    // The offsets within the cell come from the unwrapped point; only the cell numbers passed to
    // the hash are wrapped.
    const int32_t ix = int32_t(std::floor(p.x)), iy = int32_t(std::floor(p.y));
    const float fx = p.x - float(ix), fy = p.y - float(iy);
    const float fx1 = p.x - float(ix + 1), fy1 = p.y - float(iy + 1);
    // fmod keeps the sign of x, so -3.5 with period 8 gives cell -4, not 4. On the positive side
    // 7.5 gives X0 = 7, and X1 = wrap(8) = 0 closes the tile.
    auto wrap = [period](float x) { return int32_t(std::floor(std::fmod(x, period))); };
    const int32_t X0 = wrap(p.x), Y0 = wrap(p.y), X1 = wrap(float(X0 + 1)), Y1 = wrap(float(Y0 + 1));
    // (1, 1) stands twice and (-1, -1) is absent; LatticeGradientsComeFromTheTable relies on that.
    static const float g[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, 1}, {1, -1}};
    auto dot = [](int32_t X, int32_t Y, float x, float y) {
        const float* v = g[permutation2(X, Y) & 7];
        return v[0] * x + v[1] * y;
    };
    const float sy = smoother(fy);
    // Blends along y first and then along x. Swapping the axes could round differently and break
    // the bit comparison.
    const float a = lerpf(dot(X0, Y0, fx, fy), dot(X0, Y1, fx, fy1), sy);
    const float b = lerpf(dot(X1, Y0, fx1, fy), dot(X1, Y1, fx1, fy1), sy);
    return lerpf(a, b, smoother(fx)) * 1.41421356f;
}

TEST(Noise2D, SameBitsAsTheFloatRemainderWrap) {
    // Covers fractional periods, where integer remainders do not apply, and 16777216, up to which
    // a float holds every whole number exactly.
    const float periods[] = {1, 2, 3, 8, 40, 1024, 2.5f, 0.75f, 16777216};
    const Vec2 points[] = {{0.3f, 0.7f},   {5.25f, 9.5f},    {-0.5f, 0.25f}, {-3.5f, -4.0f},
                           {-4.5f, 7.75f}, {1023.9f, 0.01f}, {-0.0f, 3.0f},  {31.999f, -2.001f},
                           {2049.5f, 77.3f}, {-8.0f, -40.25f}, {-1024.75f, -1.0f},
                           {-1234567.5f, -16777216.0f}, {-2147483648.0f, -0.001f}};
    for (float period : periods)
        for (Vec2 p : points)
            EXPECT_EQ(floatBits(noise2D(p, period)), floatBits(referenceNoise2D(p, period)))
                << p.x << ", " << p.y << " period " << period;
}

// The cell wrap as written out: the truncated float remainder, plus the period when negative.
// The noise takes C's % where that is exact; the bits must agree for every sign, size and
// period, -0 from a negative multiple of the period included (it hashes apart from +0).
TEST(CellNoise, CellWrapSameBitsAsTheFloatRemainder) {
    const float periods[] = {1, 3, 5, 48, 300, 400, 2.5f, 0.75f, 16777216, 33554432};
    const float cells[] = {0,     -0.0f, 1,      -1,        2,         -2,        47,        48,
                           -47,   -48,   -96,    299,       300,       -300,      -301,      1234567,
                           -1234567, 16777215, -16777215, 16777216, -16777216, 50331648, -50331648};
    for (float period : periods) {
        for (float cell : cells) {
            // With period 48, -1 becomes -1 + 48 = 47. For -48 the remainder is -0, which is not
            // below 0, so it stays -0 instead of becoming 48.
            float expected = std::fmod(cell, period);
            if (expected < 0.0f) expected += period;
            EXPECT_EQ(floatBits(cellCoordinateWrap(cell, period)), floatBits(expected))
                << cell << " period " << period;
        }
    }
}

// Just off a lattice point the noise is sqrt(2) times its gradient dotted with the offset, so
// the gradients can be read back: only the table's seven distinct vectors, (1, 1) about twice
// as often as each other one, never (-1, -1).
TEST(Noise2D, LatticeGradientsComeFromTheTable) {
    // A power of two, so adding it to a lattice coordinate is exact. It is also small enough for
    // the other corners' share to stay within the 1e-3 tolerance below.
    const float e = 1.0f / 1024;
    int32_t counts[3][3] = {};
    for (int32_t Y = 0; Y < 16; ++Y) {
        for (int32_t X = 0; X < 16; ++X) {
            const Vec2 p = {static_cast<float>(X), static_cast<float>(Y)};
            // An offset along one axis picks out one component: the dot product with (e, 0) is e
            // times the gradient's x.
            const float gx = noise2D(p + Vec2{e, 0}, 16) / (1.41421356f * e);
            const float gy = noise2D(p + Vec2{0, e}, 16) / (1.41421356f * e);
            const int32_t ix = static_cast<int32_t>(std::lround(gx)), iy = static_cast<int32_t>(std::lround(gy));
            ASSERT_NEAR(gx, ix, 1e-3f);
            ASSERT_NEAR(gy, iy, 1e-3f);
            ASSERT_TRUE(ix != 0 || iy != 0);
            // Shifts components from -1..1 to indices 0..2, so counts[2][2] belongs to (1, 1).
            ++counts[iy + 1][ix + 1];
        }
    }
    EXPECT_EQ(counts[0][0], 0);  // (-1, -1)
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            // Skips (0, 0), (-1, -1) and (1, 1) itself, which leaves the six other vectors to
            // compare with (1, 1).
            if ((x == 1 && y == 1) || (x == 0 && y == 0) || (x == 2 && y == 2)) continue;
            EXPECT_GT(counts[y][x], 0) << x - 1 << "," << y - 1;
            EXPECT_GT(counts[2][2], counts[y][x]) << x - 1 << "," << y - 1;
        }
    }
}

TEST(Noise2D, RoughlyInUnitRangeAndNotFlat) {
    // The samples below reach past 8 on both axes, so they span a full period. The outer limits
    // catch wrong scaling, the inner ones a result that hardly varies.
    float lo = 0, hi = 0;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const float n = noise2D({x * 0.13f + 0.05f, y * 0.17f + 0.02f}, 8);
            lo = std::fmin(lo, n);
            hi = std::fmax(hi, n);
        }
    }
    EXPECT_GT(lo, -1.5f);
    EXPECT_LT(hi, 1.5f);
    EXPECT_LT(lo, -0.4f);
    EXPECT_GT(hi, 0.4f);
}

TEST(Noise1D, ZeroAtIntegersAndPeriodic) {
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(noise1D(static_cast<float>(i), 5), 0.0f);
    bool varies = false;
    for (int32_t i = 0; i < 30; ++i) {
        const float x = 0.21f + 0.33f * i;
        const float n = noise1D(std::fmod(x, 6.0f), 6);
        // Unlike the sixteenths used for Noise2D, these points can round when 6 is added, hence
        // the tolerance.
        EXPECT_NEAR(noise1D(std::fmod(x, 6.0f) + 6.0f, 6), n, 1e-5f);
        varies = varies || std::fabs(n) > 0.1f;
    }
    // Without this, a function returning 0 everywhere would pass both checks above.
    EXPECT_TRUE(varies);
}

TEST(Fbm, OneOctaveIsTheScaledNoise) {
    const struct {
        Vec2 p;
        float frequency, gain;
    } cases[] = {{{0.3f, 0.7f}, 1, 2}, {{0.61f, 0.14f}, 8, 1.25f}, {{0.9f, 0.45f}, 16, 0.5f}};
    for (const auto& c : cases) {
        // The frequency is also the noise period, so the result tiles over the unit square. With
        // one octave the third argument, 3, plays no part.
        const float expected = noise2D(c.p * c.frequency, c.frequency) / (1.0f + 0.00001f * c.gain);
        EXPECT_FLOAT_EQ(fbm(c.p, c.frequency, 3, c.gain, 1), expected);
    }
}

TEST(Fbm, FinestOctaveHasWeightOne) {
    // Two octaves: (n1 + gain * n0) / (1 + gain + 0.00001 gain^2).
    const Vec2 p = {0.37f, 0.81f};
    const float gain = 3.0f;
    const float n0 = noise2D(p * 2.0f, 2.0f), n1 = noise2D(p * 6.0f, 6.0f);
    // For gain 3 this is 1.00003 * 3 + 1 = 4.00009. The coarse octave n0 carries the weight 3.
    const float w = (0.00001f * gain + 1.0f) * gain + 1.0f;
    EXPECT_FLOAT_EQ(fbm(p, 2.0f, 3.0f, gain, 2), (n1 + n0 * gain) / w);
}

TEST(CellNoise, CellCentreWithoutJitter) {
    const struct {
        Vec2 p;
        float period;
    } cases[] = {{{0.5f, 0.5f}, 10}, {{3.5f, 7.5f}, 10}, {{9.5f, 9.5f}, 10}, {{47.5f, 0.5f}, 48}};
    for (const auto& c : cases) {
        // Without jitter the features sit at cell centres. From one centre the nearest is at
        // distance 0 and the next three are 1 away, so the border lies half-way, at 0.5.
        const CellResult r = cellNoise(c.p, c.period, 0.0f, 1.0f);
        EXPECT_EQ(r.f1, 0.0f);
        EXPECT_EQ(r.f2, 1.0f);
        EXPECT_EQ(r.f3, 1.0f);
        EXPECT_EQ(r.f4, 1.0f);
        EXPECT_EQ(r.nearest.x, c.p.x);
        EXPECT_EQ(r.nearest.y, c.p.y);
        EXPECT_FLOAT_EQ(r.border, 0.5f);
        // The id hashes the cell's corner as two floats, 8 bytes. These cells already lie inside
        // the period, so no wrapping is needed to predict it.
        const Vec2 cell = {c.p.x - 0.5f, c.p.y - 0.5f};
        EXPECT_EQ(r.cellId, hashData(&cell, 8));
    }
}

TEST(CellNoise, MetricsWithoutJitter) {
    // Offset (0.2, 0.1) from the centre of cell (0, 0): the nearest feature is that centre.
    const Vec2 p = {0.7f, 0.6f};
    const float manhattan = 0.3f, euclid = std::sqrt(0.05f), chebyshev = 0.2f;
    // Metric 0 is Manhattan, 1 Euclidean and 2 Chebyshev, and fractions blend neighbours. Past 2
    // the blend heads back to Manhattan, so 2.5 gives (0.2 + 0.3) / 2 = 0.25.
    const struct {
        float metric, f1;
    } cases[] = {{0.0f, manhattan},
                 {0.5f, lerpf(manhattan, euclid, 0.5f)},
                 {1.0f, euclid},
                 {2.0f, chebyshev},
                 {2.5f, lerpf(chebyshev, manhattan, 0.5f)}};
    for (const auto& c : cases) {
        EXPECT_NEAR(cellNoise(p, 16, 0.0f, c.metric).f1, c.f1, 1e-6f) << c.metric;
    }
    // Half-way along a diagonal, Chebyshev ties the three cells around the corner.
    const CellResult r = cellNoise({1.0f, 1.0f}, 16, 0.0f, 2.0f);
    EXPECT_EQ(r.f1, 0.5f);
    EXPECT_EQ(r.f4, 0.5f);
    // The centres around the corner are (0.5, 0.5) away, so the Manhattan distance is 1 where
    // Chebyshev gives 0.5.
    EXPECT_EQ(cellNoise({1.0f, 1.0f}, 16, 0.0f, 0.0f).f1, 1.0f);
}

TEST(CellNoise, BorderIsEuclideanDistanceToTheBisector) {
    // Without jitter the bisectors are the cell sides: x = 0.9 is 0.1 from the side at 1. The last
    // case uses metric 0 and still expects the straight distance, 3 - 2.7 = 0.3.
    const struct {
        Vec2 p;
        float metric, border;
    } cases[] = {{{0.9f, 0.5f}, 1, 0.1f}, {{0.5f, 0.2f}, 1, 0.2f}, {{2.7f, 1.5f}, 0, 0.3f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(cellNoise(c.p, 16, 0.0f, c.metric).border, c.border, 1e-6f);
    }
}

TEST(CellNoise, TilesWithThePeriodAndStaysOrdered) {
    for (int32_t i = 0; i < 30; ++i) {
        const Vec2 p = {std::fmod(0.3f + 1.37f * i, 5.0f), std::fmod(0.8f + 2.11f * i, 5.0f)};
        const CellResult a = cellNoise(p, 5, 1, 1);
        const CellResult b = cellNoise(p + Vec2{5, 10}, 5, 1, 1);
        EXPECT_EQ(a.cellId, b.cellId);
        EXPECT_NEAR(a.f1, b.f1, 1e-5f);
        EXPECT_NEAR(a.f2, b.f2, 1e-5f);
        EXPECT_NEAR(a.border, b.border, 1e-5f);
        EXPECT_LE(a.f1, a.f2);
        EXPECT_LE(a.f2, a.f3);
        EXPECT_LE(a.f3, a.f4);
        // The metric is Euclidean here, so f1 must equal the distance to nearest. This also
        // requires nearest to be given beside p and not wrapped into the first period.
        EXPECT_NEAR(length(a.nearest - p), a.f1, 1e-5f);
        EXPECT_GE(a.border, 0.0f);
    }
}

TEST(CellFbm, OneOctaveWithFloorOneIsTheContrast) {
    const Vec2 p = {0.42f, 0.77f};
    // The expected value fixes what cellFbm samples with: jitter 1 and metric 2.5.
    const CellResult r = cellNoise(p * 5.0f, 5.0f, 1.0f, 2.5f);
    EXPECT_FLOAT_EQ(cellFbm(p, 5, 1, 1.8f, 1.0f), (r.f2 - r.f1) / (1.0f + 0.00001f * 1.8f));
}

TEST(BrickLayout, CentreOfABrick) {
    const struct {
        int32_t columns, rows;
        float stagger;
        int32_t column, row;
    } cases[] = {{8, 11, 0.125f, 3, 5}, {4, 4, 0.0f, 1, 2}, {10, 24, 0.15f, 7, 20}, {10, 24, 0.15f, 0, 0}};
    for (const auto& c : cases) {
        const float shifted = (c.column + 0.5f) / c.columns;
        // Undoes the row's sideways shift of stagger * 0.25 * row. For column 3 of 8 in row 5 the
        // centre 0.4375 moves back by 0.15625 to 0.28125.
        const Vec2 p = {shifted - c.stagger * 0.25f * c.row, (c.row + 0.5f) / c.rows};
        const BrickResult b = brickLayout(c.columns, c.rows, c.stagger, p);
        EXPECT_EQ(b.row, c.row);
        EXPECT_EQ(b.column, c.column);
        EXPECT_NEAR(b.local.x, 0.5f, 1e-5f);
        EXPECT_NEAR(b.local.y, 0.5f, 1e-5f);
        // At the centre, edge equals the brick's full smaller side, not half of it: 1/11 for 8
        // columns and 11 rows.
        EXPECT_NEAR(b.edge, std::fmin(1.0f / c.columns, 1.0f / c.rows), 1e-6f);
        EXPECT_EQ(b.random, hashToUnit(Vec2{static_cast<float>(c.column), static_cast<float>(c.row)}));
    }
}

TEST(BrickLayout, EdgeVanishesAtBrickSides) {
    // 0.25 * 4 is exactly 1, the side shared by columns 0 and 1; it counts as part of column 1.
    const BrickResult b = brickLayout(4, 4, 0.0f, {0.25f, 0.6f});
    EXPECT_EQ(b.edge, 0.0f);
    EXPECT_EQ(b.column, 1);
}

TEST(Distances, BoxPlaneTriangle) {
    const struct {
        Vec2 s;
    } boxes[] = {{{1, 2}}, {{0.3f, 0.1f}}, {{0.5f, 0.5f}}};
    // The second argument is the half-size, so the centre lies min(s.x, s.y) inside the nearest
    // side.
    for (const auto& c : boxes) EXPECT_EQ(boxDistance({0, 0}, c.s), -std::fmin(c.s.x, c.s.y));
    EXPECT_FLOAT_EQ(boxDistance({-3, 0.5f}, {1, 1}), 2.0f);

    EXPECT_FLOAT_EQ(planeDistance({0, 0}, {3, 4}, 1), -1.0f);
    // The direction (3, 4) is normalized first: (3, 4) . (0.6, 0.8) - 1 = 5 - 1 = 4.
    EXPECT_FLOAT_EQ(planeDistance({3, 4}, {3, 4}, 1), 4.0f);

    EXPECT_LT(triangleDistance({-0.02f, 0.2f}), 0.0f);  // inside the thin spike
    EXPECT_GT(triangleDistance({0.0f, 0.0f}), 0.0f);
    EXPECT_GT(triangleDistance({0.02f, 0.2f}), 0.0f);
    EXPECT_GT(triangleDistance({-0.02f, 0.6f}), 0.0f);
}

}  // namespace
