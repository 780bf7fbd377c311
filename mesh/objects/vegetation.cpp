// Branched plants box-modelled from a trunk with four branches, in a ring and in a row.
#include <cmath>

#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"

using namespace kit;

namespace {

const Vec3 kAxisX = {1.0f, 0.0f, 0.0f};
const Vec3 kAxisZ = {0.0f, 0.0f, 1.0f};

// Entries 0 to 2 are alpha, beta and gamma of one upper branch and 3 to 5 those of the other.
// Entries 6, 7 and 8, 9 are beta and gamma of the two root branches, whose alpha is fixed in
// buildPlant.
struct PlantAngles {
    float p[10];  // degrees
};

// Upper branch: out of a trunk side, turned by (alpha, beta), bending by gamma.
void branchA(Mesh& w, int32_t k, float alpha, float beta, float gamma) {
    // k is the position of the quad's first index. It goes on naming the moving end face through
    // each extrusion, so the whole branch can be built from this one number.
    extrudePush(w, k, 1.0f);
    transformQuad(w, k, S(1.0f, 1.0f, 0.75f));
    extrudePush(w, k, 10.0f);
    transformQuad(w, k, RZ(beta * kDegrees) * RY(alpha * kDegrees));
    extrudePush(w, k, 14.0f);
    transformQuad(w, k, S(0.6f));
    extrudePush(w, k, 28.0f);
    transformQuad(w, k, S(1.125f));
    bend(w, k, 4, 5.0f, gamma, kAxisX);
    transformQuad(w, k, S(0.75f));
    push(w, k, 16.0f);
    transformQuad(w, k, S(0.9f));
    extrudePush(w, k, 16.0f);
    // Extruding in place first leaves the old ring where it is, so the widening that follows makes
    // a sudden flare at the tip.
    extrudeQuad(w, k);
    transformQuad(w, k, S(1.5f));
    push(w, k, 4.0f);
}

// Root branch: out of the base, bent twice, reaching out and curling back.
void branchB(Mesh& w, int32_t k, float alpha, float beta, float gamma) {
    transformQuad(w, k, S(0.9f));
    bend(w, k, 4, 3.0f, alpha, kAxisZ);
    bend(w, k, 4, 3.0f, beta, kAxisX);
    push(w, k, 35.0f);
    transformQuad(w, k, S(0.75f));
    push(w, k, 5.0f);
    bend(w, k, 2, 5.0f, gamma, kAxisX);
    transformQuad(w, k, S(0.8f));
    push(w, k, 30.0f);
    bend(w, k, 3, 10.0f, -90.0f, kAxisX);
    transformQuad(w, k, S(1.0f, 0.5f, 1.0f));
    extrudePush(w, k, 20.0f);
}

// One plant into m (appended, scale 0.01), built in w.
void buildPlant(Mesh& m, Mesh& w, Rng& rng, const PlantAngles& a) {
    boxScaled(w, {40.0f, 5.0f, 30.0f});
    transformQuad(w, kFaceY1, T(0.0f, 6.0f, 0.0f) * S(0.9f));
    extrude(w, kFaceY1, T(0.0f, 6.0f, 0.0f) * S(0.8f));
    extrude(w, kFaceY1, T(0.0f, 25.0f, 0.0f) * S(1.25f, 1.25f, 2.0f));
    // The next extrusion appends its side quads from here on, so the count must be read before it.
    // With four indices per quad, k1 and k1 + 8 are opposite sides of that trunk section.
    const int32_t k1 = w.indices.count;
    extrude(w, kFaceY1, T(0.0f, 20.0f, 0.0f) * S(1.0f, 1.0f, 0.5f));
    extrude(w, kFaceY1, T(0.0f, 3.0f, 0.0f) * S(0.4f, 0.4f, 0.8f));
    extrude(w, kFaceY1, T(0.0f, 8.0f, 0.0f) * S(0.8f));
    extrude(w, kFaceY1, T(0.0f, 6.0f, 4.0f) * S(2.5f, 2.5f, 2.0f));
    extrude(w, kFaceY1, T(0.0f, 18.0f, 0.0f) * S(1.0f));
    extrude(w, kFaceY1, T(0.0f, 8.0f, 0.0f) * S(0.5f, 0.5f, 0.9f));
    extrude(w, kFaceY1, T(0.0f, 2.0f, 0.0f) * S(0.5f));

    branchA(w, k1, a.p[0], a.p[1], a.p[2]);
    // Alpha and beta change sign to send this branch the other way; gamma is passed as it is.
    branchA(w, k1 + 8, -a.p[3], -a.p[4], a.p[5]);

    // This adds four side quads with no height around the base. The second of them starts 12
    // indices before the end, which is k2.
    extrudeQuad(w, kFaceY0);
    const int32_t k2 = w.indices.count - 12;
    // Moving two base corners by 20, half the trunk's width of 40, opens up the flat quad at k2.
    // The underside is then split into two faces, one for each root branch.
    w.vertices.items[w.indices.items[9]].position.x -= 20.0f;
    w.vertices.items[w.indices.items[10]].position.x -= 20.0f;

    branchB(w, kFaceY0, -10.0f, a.p[6], a.p[7]);
    branchB(w, k2, 5.0f, a.p[8], a.p[9]);

    // The coarse corners are moved before the subdivision, so the jitter bends the whole shape
    // instead of roughening its surface. It draws from rng too, so each plant affects the draws of
    // those after it.
    displaceRandomly(w, rng, 1.0f);
    subdivide(w);
    appendTransformedMesh(m, w, S(0.01f));
}

// Draws the free angles, builds the plant into m and turns it about y.
void buildRandomPlant(Mesh& m, Mesh& w, Rng& rng) {
    PlantAngles a;
    // Both upper branches keep alpha at 90 and the other eight angles are drawn. The order of the
    // draws is part of the result: swapping two lines changes all the plants.
    a.p[0] = 90.0f;
    a.p[3] = 90.0f;
    a.p[1] = rngRange(rng, -45.0f, 120.0f);
    a.p[2] = rngRange(rng, -90.0f, 0.0f);
    a.p[4] = rngRange(rng, -45.0f, 120.0f);
    a.p[5] = rngRange(rng, -90.0f, 0.0f);
    a.p[6] = rngRange(rng, -45.0f, 45.0f);
    a.p[7] = rngRange(rng, 0.0f, 90.0f);
    a.p[8] = rngRange(rng, -45.0f, 45.0f);
    a.p[9] = rngRange(rng, 0.0f, 90.0f);
    buildPlant(m, w, rng, a);
    // Turns everything in m, so callers clear m before each plant.
    rotateMesh(m, rngRange(rng, -kPi / 4.0f, kPi / 4.0f), 0.0f, 1.0f);
}

}  // namespace

void buildPlantRing(Mesh& output, MeshPool& pool) {
    Mesh& m = takeScratchMesh(pool);
    Mesh& w = takeScratchMesh(pool);
    Rng rng = {0};
    // Gives 23 plants, the last one 8 degrees before the first.
    for (int32_t degrees = 0; degrees <= 352; degrees += 16) {
        const float a = float(degrees) * kDegrees;
        clearMesh(m);
        buildRandomPlant(m, w, rng);
        // The turn points the plant's z axis away from the centre of the ring.
        appendTransformedMesh(output, m,
                              T(4.25f * cosine(a), 0.0f, 4.25f * sine(a)) * RY(kPi / 2.0f - a));
    }
    scaleMesh(output, 0.16f);
    finishBoxMapped(output, 0.5f);
}

void buildPlantRow(Mesh& output, MeshPool& pool) {
    Mesh& m = takeScratchMesh(pool);
    Mesh& w = takeScratchMesh(pool);
    Rng rng = {0};
    for (int32_t i = -24; i <= 23; ++i) {
        clearMesh(m);
        buildRandomPlant(m, w, rng);
        // Drawn for every i, so the gap in the middle does not shift later plants.
        const float turn = rngRange(rng, -kPi / 4.0f, kPi / 4.0f);
        if (i >= -2 && i <= 1) continue;
        // Plants beyond the gap get an extra half turn, so the two halves of the row face opposite
        // ways.
        appendTransformedMesh(output, m, T(0.0f, -0.25f, float(i)) * RY(turn + (i > 0 ? kPi : 0.0f)));
    }

    Mesh& stem = takeScratchMesh(pool);
    boxScaled(stem, {2.5f, 230.0f, 2.5f});
    extrude(stem, kFaceY1, T(0.0f, 2.0f, 0.0f) * S(4.0f, 2.0f, 2.0f));
    extrude(stem, kFaceY1, T(0.0f, 25.0f, 0.0f) * S(0.01f, 0.01f, 0.1f));
    // Brings the stem to plant scale: its 230 of height becomes 2.3 and its 2.5 of thickness 0.05.
    scaleMesh(stem, 0.02f, 0.01f, 0.02f);
    rotateMesh(stem, 2.1816616f, 1.0f, 0.0f);

    // Two plants with fixed angles stand in the gap left by the loop. Their corners are still
    // jittered from rng, so their exact shape depends on the draws made before.
    const PlantAngles first = {{90, -40, -50, 90, 70, -30, -15, 25, 5, 25}};
    clearMesh(m);
    buildPlant(m, w, rng, first);
    rotateMesh(m, -0.08726647f, 1.0f, 0.0f);
    place(output, m, {0.0f, 0.0f, -2.0f});

    const PlantAngles second = {{90, -30, -50, 90, -40, -30, -10, 100, 5, 100}};
    clearMesh(m);
    buildPlant(m, w, rng, second);
    rotateMesh(m, kPi, 0.0f, 1.0f);
    place(output, m, {0.1f, -0.5f, 0.5f});

    place(output, stem, {-0.1f, 1.75f, -2.25f});
    finishBoxMapped(output, 0.125f);
}
