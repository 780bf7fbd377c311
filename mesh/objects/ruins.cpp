// Ruined and rocky scenery: the two-tier arcade, noisy rock blocks, the long slab and the
// scattered shard clusters.
#include <cmath>

#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"
#include "texture/noise.h"

using namespace kit;

namespace {

// Input for one tier; arcadeHeights derives the rest. An ht below 2 gives no narrowing steps, so
// the pier would get no height, and wn must not be zero because the first flaring step divides by
// it.
struct ArcadeParameters {
    float w;    // pier width along x
    float ht;   // height
    float e;    // cap height
    float wn;   // narrowest pier depth along z
    float wp;   // pier depth at the foot
    float Z;    // bay width (spacing along z)
    float k;    // arch rise per unit of flare
    int32_t steps;  // flaring steps
};

struct ArcadeHeights {
    float f;  // arch rise
    float L;  // pier height
    int32_t D;
};

// The three stacked heights add up to ht: pier L, arch rise f and cap e. For the tall tier, f =
// (20 - 4) * 0.3 = 4.8, L = 68 - 3 - 4.8 = 60.2 and D = 34.
ArcadeHeights arcadeHeights(const ArcadeParameters& a) {
    ArcadeHeights h;
    h.f = (a.Z - a.wn) * a.k;
    h.L = a.ht - a.e - h.f;
    h.D = int32_t(std::floor(a.ht / 2.0f));
    return h;
}

// One bay into pier: a pier narrowing in z from wp to wn, then flaring to Z over a quarter
// circle, capped by e.
void buildArcadeBay(Mesh& pier, const ArcadeParameters& a) {
    const ArcadeHeights h = arcadeHeights(a);
    // The box starts with no height; the loops below raise its top face.
    box(pier, {-0.5f, 0.0f, -0.5f}, {a.w, 0.0f, a.wp});
    float previous = a.wp;
    for (int32_t q = 1; q <= h.D; ++q) {
        const float wq = lerpf(a.wp, a.wn, float(q) / float(h.D));
        // The face already has the depth of the last step, so the scale is a ratio. Going from 6
        // to 4 in 34 steps, the first one scales by 5.94 / 6.
        transformQuad(pier, kFaceY1, T(0.0f, h.L / float(h.D), 0.0f) * S(1.0f, 1.0f, wq / previous));
        previous = wq;
        extrudeQuad(pier, kFaceY1);
    }
    previous = a.wn;
    float rise = 0.0f;
    // Height follows the sine and depth follows one minus the cosine, so the flare leaves the pier
    // vertically and ends level. At the last step the depth is Z, equal to the bay spacing, so
    // neighbouring bays meet and close the arch.
    for (int32_t r = 1; r <= a.steps; ++r) {
        const float theta = float(r) * (kPi / 2.0f) / float(a.steps);
        const float wr = lerpf(a.wn, a.Z, 1.0f - cosine(theta));
        extrudeQuad(pier, kFaceY1);
        transformQuad(pier, kFaceY1,
                      T(0.0f, (sine(theta) - rise) * h.f, 0.0f) * S(1.0f, 1.0f, wr / previous));
        rise = sine(theta);
        previous = wr;
    }
    extrudeQuad(pier, kFaceY1);
    transformQuad(pier, kFaceY1, T(0.0f, a.e, 0.0f));
    unweldVertices(pier);
}

// Bays along z from -125 to 125, hanging from y = 0; the noise shrinks and bends some of them.
void appendArcade(Mesh& output, Mesh& pier, Mesh& bay, const ArcadeParameters& a) {
    buildArcadeBay(pier, a);
    for (float o = 0.0f; o <= 250.0f; o += a.Z) {
        const float zc = o - 125.0f;
        clearMesh(bay);
        place(bay, pier, {0.0f, -a.ht, 0.0f});
        const float Q = noise1D(0.016f * o, 4.0f);
        // A Q * Q below 1/11 clamps to zero, and such a bay passes through the mapping below
        // unchanged.
        const float ruin = clampf(lerpf(-0.1f, 1.0f, Q * Q), 0.0f, 1.0f);
        const float U = linstep(0.5f, 1.0f, ruin);
        mapVertices(bay, [=](Vertex v) {
            Vec3& p = v.position;
            // With ruin at 1, whatever lies less than 24 below the top shrinks onto the bay's
            // axis, while parts deeper than 28 keep their full width. Up to a ruin of 0.65 no
            // width is lost.
            float g = 1.0f - linstep(0.3f, 0.35f, (1.0f - ruin) - 0.0125f * p.y);
            g = 1.0f - g * g * g * g;
            p.x = g * p.x;
            p.z = g * p.z;
            // Adding zc samples the noise at the bay's final place, so the sagging differs from
            // bay to bay.
            p.y = p.y - 2.0f * std::fabs(ruin) * (noise2D(Vec2{p.y, p.z + zc}, 250.0f) + 1.0f);
            // The sideways lean starts once ruin passes 0.5. It is strongest at the top, fades
            // towards y = -80, and takes its side from the sign of Q.
            p.x = p.x + 10.0f * U * Q * (0.0125f * p.y + 1.0f);
            return v;
        });
        place(output, bay, {0.0f, 0.0f, zc});
    }
}

// One shard is modelled and then copied into count clusters. g1 shapes the clusters and g2 places
// them, so changing the number of shape draws does not move the clusters.
void buildShards(Mesh& output, MeshPool& pool, int32_t count, float spread) {
    Mesh& shard = takeScratchMesh(pool);
    Mesh& cluster = takeScratchMesh(pool);
    box(shard, kNoBottom);
    scaleMesh(shard, 0.1f, 0.15f, 0.5f);
    // Face 16 is z = 1 on a box without bottom.
    extrude(shard, 16, T(0.0f, 0.0f, 0.25f) * S(0.5f, 0.4f, 1.0f));

    Rng g1 = {0}, g2 = {0};
    clearMesh(cluster);
    for (int32_t i = 1; i <= count; ++i) {
        const float a = rngRange(g1, 0.25f, 1.0f);
        // x sets both the number of shards and their vertical spacing. With x = 2 there are 20
        // shards, 0.03 apart, so the last sits at 0.57.
        const float x = rngRange(g1, 1.0f, 8.0f) * a;
        const int32_t shards = int32_t(std::floor(10.0f * x));
        for (int32_t j = 0; j < shards; ++j) {
            const float length = rngRange(g1, 0.25f, 1.0f);
            const float turn = rngRange(g1, 0.0f, 6.283f);
            const float tilt = rngRange(g1, 0.5f, 1.5f);
            appendTransformedMesh(cluster, shard,
                                  S(1.0f, 1.0f, length) * T(0.0f, 0.015f * x * float(j), 0.0f) *
                                      RY(turn) * RX(-tilt));
        }
        displaceRandomly(cluster, g1, 0.02f);
        Vec3 offset = {0.0f, 0.0f, 0.0f};
        // Summing ten draws per axis crowds the clusters towards the middle; the farthest possible
        // offset is 10 * spread.
        for (int32_t n = 0; n < 10; ++n) {
            offset.x += rngRange(g2, -1.0f, 1.0f) * spread;
            offset.z += rngRange(g2, -1.0f, 1.0f) * spread;
        }
        translateMesh(cluster, offset);
        appendMesh(output, cluster);
        clearMesh(cluster);
    }
    finishBoxMapped(output, 0.5f);
}

}  // namespace

// Reports the step and bay counts without building a mesh, so it has to stay in line with the
// loops of buildArcadeBay and appendArcade. The tall tier gives 34, 10 and 13.
ArcadeShape arcadeShape(float w, float ht, float e, float wn, float wp, float Z, float k,
                        int32_t steps) {
    const ArcadeParameters a = {w, ht, e, wn, wp, Z, k, steps};
    ArcadeShape s;
    s.narrowingSteps = arcadeHeights(a).D;
    s.flaringSteps = steps;
    s.bays = 0;
    // Repeats the float additions of appendArcade, so rounding of Z cannot make the two counts
    // differ.
    for (float o = 0.0f; o <= 250.0f; o += Z) ++s.bays;
    return s;
}

void buildArcade(Mesh& output, MeshPool& pool) {
    Mesh& pier = takeScratchMesh(pool);
    Mesh& bay = takeScratchMesh(pool);
    appendArcade(output, pier, bay, {9.0f, 68.0f, 3.0f, 4.0f, 6.0f, 20.0f, 0.3f, 10});
    // This must happen before the second tier is added: it lowers the tall tier by 12, the height
    // of the small tier that then stands on it.
    translateMesh(output, 0.0f, -12.0f, 0.0f);
    appendArcade(output, pier, bay, {7.0f, 12.0f, 2.0f, 1.8f, 1.8f, 6.6666665f, 0.5f, 5});
    finishBoxMapped(output, 0.1f);
}

void buildRocks(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    Rng rng = {0};
    boxScaled(a, vec3(5.0f));
    // The cubes are 5 deep and 5 apart, so they follow one another along z without a gap while x
    // varies.
    for (int32_t i = 0; i < 10; ++i) place(output, a, {50.0f * rngUnit(rng), 0.0f, 5.0f * float(i)});
    subdivide(output);
    // Each displacement is 0.3 times the one before and acts on a finer mesh, giving large lumps
    // first and small roughness last.
    displaceRandomly(output, rng, 1.0f);
    subdivide(output);
    displaceRandomly(output, rng, 0.29999998f);
    subdivide(output);
    displaceRandomly(output, rng, 0.089999996f);
    finishBoxMapped(output, 0.5f);
}

void buildLongSlab(Mesh& output, MeshPool&) {
    clearMesh(output);
    boxScaled(output, {10.0f, 1.0f, 200.0f});
    unweldVertices(output);
    Rng rng = {0};
    displaceRandomly(output, rng, 0.01f);
    finishBoxMapped(output, 0.03f);
}

// Dense means 100 clusters within 20 units per axis; wide means 50 within 40.
void buildShardsDense(Mesh& output, MeshPool& pool) { buildShards(output, pool, 100, 2.0f); }
void buildShardsWide(Mesh& output, MeshPool& pool) { buildShards(output, pool, 50, 4.0f); }
