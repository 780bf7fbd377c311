/*
 * Computes heights, colours and signed distances for one point at a time. The stone colours start
 * in domainWarp, whose offsets warpColourDark and warpColourLight turn into layered blends;
 * stoneSurface picks one of the two and adds metal and roughness. The emblem functions combine
 * distances instead: minf joins two shapes, maxf keeps their overlap, and maxf with a negated
 * distance cuts one out of the other.
 */
#include "texture/shapes.h"

#include <cmath>

#include "core/random.h"

namespace {

inline float square(float x) { return x * x; }
inline float cube(float x) { return x * x * x; }

// The stone colours' warp: three chained fbm offsets, each displacing the next.
struct Warp {
    Vec2 w2;
    Vec2 w3;
};

inline float warpFbm(Vec2 q) { return fbm(q, 1.0f, 2.0f, 2.0f, 6); }

// Each stage displaces the original p, not the previous stage's point, so the shifts do not add
// up. The constant added for the second component makes it sample another part of the noise;
// without it x and y would be equal and the warp would run along the diagonal only.
Warp domainWarp(Vec2 p) {
    const Vec2 w1 = {warpFbm(p), warpFbm(p + Vec2{3.1f, 5.7f})};
    const Vec2 p1 = p + w1 * 5.0f;
    const Vec2 w2 = {warpFbm(p1), warpFbm(p1 + Vec2{5.7f, 7.3f})};
    const Vec2 p2 = p + w2 * 5.0f;
    const Vec2 w3 = {warpFbm(p2), warpFbm(p2 + Vec2{7.3f, 11.7f})};
    return {w2, w3};
}

}  // namespace

float tileBevel(Vec2 p) {
    const Vec2 f = fract(p);
    const float tx = clampf((2.0f * f.x - 1.0f) * 1.1f, -1.0f, 1.0f);
    const float ty = clampf((2.0f * f.y - 1.0f) * 1.1f, -1.0f, 1.0f);
    // One component at full size is enough for 1, whatever the other is. At f = (0.75, 0.5), tx is
    // 0.55 and ty 0, giving 0.3025.
    return 1.0f - (1.0f - tx * tx) * (1.0f - ty * ty);
}

float bandNoise(float x, Vec2 p) {
    // The ridge starts at a fraction of 0.975: at 0.9875 g is 0.5 and the ridge 0.75.
    const float g = linstep(0.95f, 1.0f, 2.0f * std::fabs(fract(x)) - 1.0f);
    const float ridge = 1.0f - square(1.0f - g);
    // The hash of the band's whole number shifts the noise in y, so neighbouring bands do not
    // continue each other's pattern.
    const float h = hashToUnit(truncate(x));
    const float n = (noise2D({2.0f * p.x, 2.0f * (p.y + h)}, 2.0f) + 1.0f) * 0.5f;
    return maxf(n, ridge);
}

float cellGrain(Vec2 p, float cellScale, float subCellFactor, float jitterShift) {
    const float base = fbm(p * 8.0f, 8.0f, 2.0f, 1.25f, 3);
    const float fine = cellScale * subCellFactor;
    const CellResult r = cellNoise(p * fine, fine, 1.0f, 1.0f);
    // The second component hashes the cell id again, so the two shifts differ. They are constant
    // within a fine cell, which moves whole patches of the coarse lookup and makes its borders
    // ragged.
    const Vec2 j = {2.0f * idUnit(r) - 1.0f,
                    2.0f * hashUnitFromBits(hashInt(static_cast<int32_t>(r.cellId))) - 1.0f};
    const CellResult r2 = cellNoise(p * cellScale + j * jitterShift, cellScale, 1.0f, 1.0f);
    const float g = idUnit(r2);
    // Gives 0, 1 or 2: g = 0.2 passes one threshold, and with a base of 0.5 the result is 0.5.
    const float steps = (g > 0.1f ? 1.0f : 0.0f) + (g > 0.4f ? 1.0f : 0.0f);
    return (steps + base) * 0.33333334f;
}

float stoneDome(Vec2 p, const BrickResult& brick) {
    const float n = fbm(p * 2.0f + vec2(brick.random), 2.0f, 2.0f, 1.0f, 2);
    const float w = lerpf(std::sqrt(linstep(0.1f, 1.0f, n)), 1.0f, 0.2f);
    const Vec2 d = brick.local - vec2(0.5f);
    const float r2 = dot(d, d);
    // Falls with the fourth power of the distance, so the top stays flat. With w = 1 the middle of
    // a side (r2 = 0.25) is at 0.05 and a corner (r2 = 0.5) at -0.25, so heights can be negative.
    return 0.15f - w * (r2 * 1.6f) * r2;
}

Vec3 warpColourDark(Vec2 p) {
    const Warp w = domainWarp(p);
    Vec3 col = {0.117f, 0.037f, 0.043f};
    col = lerp(col, {0.145f, 0.041f, 0.046f}, square(smoothstep(0.0f, 1.0f, 2.0f * length(w.w2))));
    col = lerp(col, {0.038f, 0.001f, 0.012f}, cube(linstep(0.0f, 0.6f, 2.0f * w.w3.x)));
    // Blended last, so it covers the layers before it: it starts where w3 is longer than 0.25 and
    // is complete at 0.4125.
    col = lerp(col, {0.652f, 0.364f, 0.272f}, cube(linstep(0.5f, 0.825f, 2.0f * length(w.w3))));
    return col;
}

Vec3 warpColourLight(Vec2 p) {
    const Warp w = domainWarp(p);
    Vec3 col = vec3(0.8f);
    col = lerp(col, {0.02f, 0.1f, 0.4f}, cube(saturate(2.0f * length(w.w3))));
    col = lerp(col, {0.75f, 0.7f, 0.6f}, square(saturate(3.0f * length(w.w2))));
    col = lerp(col, vec3(0.85f), linstep(0.5f, 0.9f, saturate(3.0f * std::fabs(w.w2.x))));
    return col;
}

SurfaceRecord stoneSurface(Vec2 p, float height, float random, bool light, float mix) {
    const Vec2 q = {p.x + random, 1.5f * p.y + random};
    const Vec3 tint = light ? warpColourLight(q) : warpColourDark(q);
    const CellResult r = cellNoise(p * 300.0f, 100.0f, 1.0f, 1.0f);
    const float k = idUnit(r);
    SurfaceRecord s;
    s.albedo = lerp(tint, vec3(0.0f), mix);
    s.alpha = 1.0f;
    s.specular = lerp(vec3(0.04f), Vec3{1.0f, 0.3f, 0.2f}, mix);
    // For k from 0 to 1 this gives 0.6 to 0.8 on plain stone and 0.48 to 0.64 on full metal.
    s.roughness = lerpf(1.0f, 0.8f, mix) * lerpf(0.6f, 0.8f, k);
    s.height = height;
    return s;
}

float glyphShape(Vec2 p) {
    // Vertical bars repeating every 0.2 in x, carved and joined into one glyph.
    const Vec2 q = {(fract((p.x + 1.0f) * 5.0f + 0.5f) - 0.5f) * 0.2f, p.y};
    float d = boxDistance(q, {0.066f, 0.15f});
    // The three cuts come before the two joins; in the other order they would also carve the
    // connecting bars.
    d = maxf(d, -boxDistance(p + Vec2{0.6f, 0.0f}, {0.1f, 0.18f}));
    d = maxf(d, -boxDistance(p + Vec2{0.4f, -0.105f}, {0.1f, 0.075f}));
    d = maxf(d, -boxDistance(p + Vec2{0.0f, -0.06f}, {0.1f, 0.03f}));
    d = minf(d, boxDistance(p + Vec2{0.2f, 0.0f}, {0.2f, 0.03f}));
    d = minf(d, boxDistance(p + Vec2{0.5f, 0.12f}, {0.1f, 0.03f}));
    return maxf(d, boxDistance(p + Vec2{0.1f, 0.0f}, {0.6f, 0.2f}));
}

float glyphPair(Vec2 p) {
    const Vec2 f = fract(p);
    const Vec2 offset = {0.81f, 0.5f};
    // The second glyph is the first turned by half a turn about the tile's centre, at x = 0.19
    // instead of 0.81. Distances are in the scaled coordinates, 1.6 times tile units.
    return minf(glyphShape((f - offset) * 1.6f), glyphShape((vec2(1.0f) - f - offset) * 1.6f));
}

float glyphGrid(Vec2 p) {
    float h = (std::fabs(2.0f * fract(4.0f * p.y + 1.5f) - 1.0f) - 0.6f) * 0.16666667f;
    h = maxf(h, boxDistance(p, {0.4f, 0.4f}));
    float k = (std::fabs(2.0f * fract(3.5f * p.x + 1.5f) - 1.0f) - 0.6f) * 0.16666667f;
    // The middle column (|x| below 0.149) is mirrored about y = -0.05.
    const float y = lerpf(-0.1f - p.y, p.y, smoothstep(0.149f, 0.151f, std::fabs(p.x)));
    const Vec2 pm = {p.x, y};
    k = maxf(k, -boxDistance(pm + Vec2{0.0f, 0.3f}, {0.5f, 0.25f}));
    return maxf(minf(h, k), boxDistance(pm, {0.35f, 0.45f}));
}

float starEmblem(Vec2 p) {
    const float s = 0.70710677f;
    const Vec2 turns[4] = {p,
                           {p.y, -p.x},
                           {(p.x + p.y) * s, (p.y - p.x) * s},
                           {(p.x - p.y) * s, (p.x + p.y) * s}};
    float d = length(p) - 0.05f;
    // Four turns, each with its negative, give eight points 45 degrees apart.
    for (const Vec2& q : turns) d = minf(minf(d, triangleDistance(-q)), triangleDistance(q));
    return d;
}
