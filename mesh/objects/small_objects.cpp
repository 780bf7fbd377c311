// Small standalone objects: the two turned vessels, the extruded object with mirrored arms, the
// subdivided double cube and the figure polygonised from its distance function.
#include "mesh/implicit.h"
#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"

using namespace kit;

namespace {

// Each pair is a position along the axis, then a radius. This outline climbs the outside to 38,
// turns over the rim and comes back down inside to a floor at 10, which leaves the vessel hollow.
constexpr float kVesselA[12][2] = {
    {0, 60}, {5, 60}, {6, 57}, {9, 57}, {12, 54}, {30, 54},
    {34, 60}, {38, 60}, {38, 55}, {37, 50}, {10, 50}, {10, 0},
};
constexpr float kVesselB[14][2] = {
    {0, 60},  {20, 12}, {42, 12}, {42, 16}, {47, 12}, {47, 15}, {49, 15},
    {49, 17}, {61, 22}, {63, 25}, {66, 24}, {72, 26}, {72, 16}, {85, 0},
};

constexpr float kArmProfile[4][4] = {
    {0.03f, 0.25f, 1.25f, 0.5f},
    {-0.01f, 0.13f, 0.7f, 0.8f},
    {-0.01f, 0.08f, 0.5f, 0.8f},
    {0.005f, 0.03f, 0.1f, 0.75f},
};
constexpr float kBodyProfile[8][4] = {
    {0, 0.03f, 5, 5},     {0, 0.02f, 0.7f, 0.75f}, {0, 0.04f, 2.8f, 2}, {0, 0.06f, 1, 1.1f},
    {0, 0.1f, 0.55f, 0.3f}, {0, 0.03f, 0.8f, 0.6f}, {0, 0.08f, 3, 0.5f}, {0, 0.02f, 0.7f, 0.5f},
};

}  // namespace

void buildTurnedVessels(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    turnedProfile(a, kVesselA, 12, -12, 30);
    appendMesh(output, a);
    turnedProfile(a, kVesselB, 14, 12, 40);
    appendMesh(output, a);
    // Both outlines share the table's units, so one scale fits them: a radius of 60 becomes 2. It
    // also scales anything already in output.
    scaleMesh(output, 1.0f / 30.0f);
    finish(output);
}

void buildArmedObject(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    boxScaled(a, {0.09f, 0.03f, 0.02f});
    profile4(a, kFaceZ1, kArmProfile, 4);
    // The offset is applied before the turn. The arm box is 0.09 wide, so the two offsets cover
    // -0.17 to -0.08 and 0.08 to 0.17, which the opposite quarter turns bring to the same stretch
    // of z on either side.
    appendTransformedMesh(output, a, RY(kPi / 2.0f) * T(-0.17f, 0.01f, 0.01f));
    appendTransformedMesh(output, a, RY(3.0f * kPi / 2.0f) * T(0.08f, 0.01f, 0.01f));
    box(a, {-0.5f, 0.0f, -0.5f}, {0.01f, 0.01f, 0.01f});
    profile4(a, kFaceZ1, kBodyProfile, 8);
    appendMesh(output, a);
    scaleMesh(output, 6.0f);
    subdivide(output);
    finishBoxMapped(output, 1.0f);
}

void buildDoubleCube(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    boxScaled(a, vec3(0.175f));
    appendMesh(output, a);
    appendTransformedMesh(output, a, T(0.5f, 0.0f, 0.0f));
    subdivide(output);
    // The x factor is 1, so the cubes stay 0.5 apart while their height and depth are halved.
    scaleMesh(output, 1.0f, 0.5f, 0.5f);
    finishBoxMapped(output, 0.1f);
}

void buildFigure(Mesh& output, MeshPool&) {
    polygoniseImplicit(figureDistance, output);
    // The box mapping chooses its projection from the normals and the tangents depend on the
    // texture coordinates, so these steps must keep their order. The shift and even scale between
    // them leave the normals' directions unchanged.
    computeNormals(output);
    translateMesh(output, 0.0f, -0.5f, 0.0f);
    scaleMesh(output, 7.5f);
    boxMapTexCoords(output, 0.1f);
    computeTangents(output);
}
