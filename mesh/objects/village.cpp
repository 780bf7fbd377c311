// The village: twenty clusters of seven small houses with gabled or sunken flat roofs.
#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"

using namespace kit;

namespace {

// Holds references to scratch meshes owned by the pool. cluster collects the houses until
// buildVillage copies it out.
struct VillageMeshes {
    Mesh& house;    // H
    Mesh& placed;   // a house to be placed into the cluster
    Mesh& cluster;  // K
};

}  // namespace

// One in five houses is left out, after a single draw.
void appendHouse(Mesh& target, Mesh& h, Rng& rng, float ha, float hb, float hc) {
    if (rngChance(rng, 0.2f)) return;
    const float sx = rngRange(rng, 0.8f, 1.2f);
    const float sy = rngRange(rng, 0.8f, 1.2f);
    const float sz = rngRange(rng, 0.8f, 1.2f);
    boxScaled(h, {sx * ha, sy * hb, sz * hc});
    extrudeQuad(h, kFaceY1);
    if (rngChance(rng, 0.8f)) {
        // Eaves, then a gable whose ridge runs along x.
        transformQuad(h, kFaceY1, S(1.1f, 1.0f, 1.1f));
        // Leaves the eaves ring in place, so lifting the top forms the roof slopes.
        extrudeQuad(h, kFaceY1);
        // The roof rises by two thirds of the wall height: 2 for a wall of 3.
        transformQuad(h, kFaceY1, T(0.0f, (2.0f / 3.0f) * sy * hb, 0.0f));
        // Four in five of these ridges are shortened to 0.75, which slopes the end faces as well;
        // the others keep the full length.
        const float w = rngChance(rng, 0.8f) ? 0.75f : 1.0f;
        transformQuad(h, kFaceY1, S(w, 1.0f, 0.01f));
    } else {
        // Two rings at wall height leave a narrow rim, and the inner face then sinks by 0.25
        // whatever the size of the house.
        extrudeQuad(h, kFaceY1);
        transformQuad(h, kFaceY1, S(0.95f, 1.0f, 0.95f));
        transformQuad(h, kFaceY1, T(0.0f, -0.25f, 0.0f));
    }
    appendMesh(target, h);
}

namespace {

// Builds the house apart so that where moves it alone and not the cluster. Without the clear, a
// house left out by appendHouse would repeat the previous one.
void placeHouse(VillageMeshes& v, Rng& rng, float ha, float hb, float hc, const Mat4& where) {
    clearMesh(v.placed);
    appendHouse(v.placed, v.house, rng, ha, hb, hc);
    appendTransformedMesh(v.cluster, v.placed, where);
}

void buildCluster(VillageMeshes& v, Rng& rng) {
    // The first house stays at the origin, so it goes straight into the cluster.
    appendHouse(v.cluster, v.house, rng, 11.0f, 3.0f, 4.0f);
    placeHouse(v, rng, 13.0f, 3.5f, 4.0f, T(10.0f, 0.0f, 0.0f));
    placeHouse(v, rng, 8.0f, 2.0f, 4.0f, T(18.0f, 0.0f, 1.0f) * RY(kPi / 2.0f));
    placeHouse(v, rng, 6.0f, 2.0f, 5.0f, T(10.0f, 0.0f, 1.0f) * RY(kPi / 2.0f));
    placeHouse(v, rng, 5.0f, 2.0f, 3.0f, T(0.0f, 0.0f, 1.0f) * RY(kPi / 2.0f));
    placeHouse(v, rng, 13.0f, 2.5f, 4.0f, T(10.0f, 0.0f, -14.0f));
    placeHouse(v, rng, 8.0f, 3.0f, 4.0f, T(0.0f, 0.0f, -10.0f));
}

}  // namespace

void buildVillage(Mesh& output, MeshPool& pool) {
    VillageMeshes v = {takeScratchMesh(pool), takeScratchMesh(pool), takeScratchMesh(pool)};
    Rng rng = {0};
    for (int32_t k = 0; k < 4; ++k) {
        for (int32_t i = 0; i < 5; ++i) {
            clearMesh(v.cluster);
            buildCluster(v, rng);
            const float angle = rngRange(rng, -3.0f, 3.0f) * kDegrees;
            // Rows are centred on z = 0 and spread out with k: clusters are 20.7 apart at k = 0
            // and about 29.3 at k = 3.
            const float z = float(i - 2) * 23.0f * (0.9f + 0.125f * float(k));
            appendTransformedMesh(output, v.cluster, T(25.0f * float(k), 0.0f, z) * RY(angle));
        }
    }
    // The faces of a house still share corners here, so the walls stay joined as they shift.
    // Splitting the vertices first could open gaps.
    displaceRandomly(output, rng, 0.25f);
    unweldVertices(output);
    finishBoxMapped(output, 0.25f);
}
