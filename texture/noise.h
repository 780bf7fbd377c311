// Noise and pattern operators on texture coordinates: tileable lattice gradient noise in one
// and two dimensions, its fractal sum, cellular noise with its distances and cell border, a
// fractal sum of cellular contrasts, a brick layout and signed distances to simple shapes.
//
// Every operator is a pure function of its arguments and core's read-only permutation table,
// in f32, so texture workers and mesh builders may call them from any thread in any order.
// Depends on core only: mesh/ includes this header for its terrains and architecture.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "core/random.h"

// The four smallest feature distances of a cellNoise query and what is known of the nearest.
struct CellResult {
    float f1, f2, f3, f4;  // ascending
    uint32_t cellId;       // hash of the nearest feature's (wrapped) cell
    Vec2 nearest;          // nearest feature point, in the input's unscaled cell coordinates
    float border;          // Euclidean distance to the nearest cell border
};

struct BrickResult {
    float edge;    // distance to the nearest brick edge, in texture units
    float random;  // per-brick value in 0..1
    int32_t row;
    int32_t column;
    Vec2 local;  // position inside the brick, each component in 0..1
};

// A cell id as a value in 0..1 (id * 2^-32).
inline float idUnit(const CellResult& r) { return hashUnitFromBits(r.cellId); }

// Gradient noise on the integer lattice, repeating with the period for x in 0..period.
float noise1D(float x, float period);

// Gradient noise on the unit lattice, roughly in -1..1; for points in 0..period it repeats
// exactly with the period.
float noise2D(Vec2 p, float period);

// Fractal sum of noise2D: octave k of N weighs gain^(N-1-k), each octave's period equals its
// frequency, so the sum tiles over 0..1 when the frequencies are integers.
float fbm(Vec2 p, float frequency, float lacunarity, float gain, int32_t octaves);

// Cellular noise over unit cells, tiling with the period. Jitter 1 spreads the feature points
// over whole cells, 0 puts them at the centres. Metric 0 Manhattan, 1 Euclidean, 2 Chebyshev,
// values between blend the neighbours, above 2 back towards Manhattan.
CellResult cellNoise(Vec2 p, float period, float jitter, float metric);

// The wrap of a whole cell coordinate that cellNoise hashes: fmod(cell, period), plus the
// period when negative (a negative multiple of the period gives -0). Public for tests.
float cellCoordinateWrap(float cell, float period);

// Fractal sum of f2 - f1 contrasts, each octave scaled by a per-cell value in floor..1.
float cellFbm(Vec2 p, float frequency, int32_t octaves, float gain, float floor);

// Brick wall of columns x rows over the unit square; each row is shifted right by
// stagger * 0.25 * row.
BrickResult brickLayout(int32_t columns, int32_t rows, float stagger, Vec2 p);

// Signed distance (negative inside) to the box of half size s centred at the origin, taken as
// the largest per-axis excess (not Euclidean outside the corners).
float boxDistance(Vec2 p, Vec2 halfSize);

// normalize(n) . p - d: positive on the side n points to.
float planeDistance(Vec2 p, Vec2 n, float d);

// The intersection of three half-planes: a thin triangle pointing up the +y axis from just
// above the origin, left of x = 0 (negative inside). The star emblem is made of turned copies.
float triangleDistance(Vec2 p);
