// The vessel and its attached parts (slots 1 to 7): hull strips from a height field, detail
// parts, the rounded body with its sphere, capsules and caps, tubes and turned lamp parts.
#include <cmath>

#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"

using namespace kit;

namespace {

// ---- slot 1: hull ---------------------------------------------------------------------------

float hullHeight(float x, float z, const void*) {
    // Using |x| makes the two halves mirror each other.
    const float X = std::fabs(x);
    // W is zero near z = 0.185, where b peaks at 1. Towards the ends b falls to about 0.73 at z =
    // 1 and 0.18 at z = -1.
    const float W = std::fabs(1.35f * z - 0.25f);
    const float cz = 1.5f - 3.0f * z;
    const float X2 = X * X, X3 = X2 * X, X5 = X3 * X2;
    // Along the middle line this is 2.5 - 3z, so the end at positive z slopes down and crosses
    // zero near z = 0.83.
    const float a = lerpf(1.0f - X, 1.0f - lerpf(X2, X3, 0.8f), smoothstep(-0.6f, -1.3f, cz)) + cz;
    // Almost the fifth power of X, which keeps the section flat in the middle and steep at the
    // sides. At X = 0.5, u is still about 0.97 * b, where the rounder v has 0.75 * b.
    const float g = lerpf(X5, X, 0.001f);
    const float b = 1.0f - 0.2f * W * W * W;
    const float u = (1.0f - g) * b;
    const float v = (1.0f - X2) * b;
    // The three blends depend on z alone: the flat section u turns into v towards z = -1, then the
    // slope a takes over between 0.4 and 0.9, and last the negative end is pulled down. At x = 0,
    // z = -1 the result is about -0.02, just under zero.
    float p = lerpf(u, v, smoothstep(0.0f, -1.0f, z));
    p = lerpf(p, a, smoothstep(0.4f, 0.9f, z));
    return lerpf(p, 0.7f - z * z, smoothstep(-0.92f, -1.1f, z));
}

// Narrows the hull towards both ends and lifts the keel line at the bow.
Vertex reshapeHull(Vertex v) {
    const float X = std::fabs(v.position.x);
    const float Z = std::fabs(v.position.z);
    // Both ends shrink to 0.6 of their width, while halfway out the factor is still 0.95. X was
    // taken before this, so the test below works on the grid's own x.
    v.position.x = v.position.x * (1.0f - 0.4f * Z * Z * Z);
    // This reaches inner columns of the narrow middle strip alone, since the side strips begin at
    // 0.05. From z = -0.65 to 0 it lifts them to about 1, and below -0.71 it leaves nearly the old
    // height.
    if (X < 0.03f && v.position.z < 0.0f)
        v.position.y = lerpf(v.position.y, 1.0f, smoothstep(-0.71f, -0.65f, v.position.z)) *
                       (1.0f - 0.001f * Z);
    return v;
}

// ---- slots 2, 3: detail parts ---------------------------------------------------------------

void buildDetailParts(Mesh& output, MeshPool& pool, bool removeFacing) {
    Mesh& a = takeScratchMesh(pool);
    facesBox(a, kAllFaces, {-0.5f, -1.0f, 0.0f}, {1.7f, 0.7f, 0.6f});
    place(output, a, {0.0f, 0.0f, -0.15f});

    box(a, {-0.5f, -1.0f, 0.15f}, {1.4f, 1.5f, 0.34f});
    extrude(a, kFaceZ0, T(0.0f, 0.0f, -0.025f) * S(0.85f, 1.0f, 1.0f));
    unweldVertices(a);
    place(output, a, {0.0f, 0.0f, -0.2f});

    // One thin plate is placed at three heights. At 1.85 it is wider than the 1.7 block above, so
    // its edges stand out.
    facesBox(a, kAllFaces, {-0.5f, -1.0f, 0.0f}, {1.85f, 0.02f, 0.4f});
    place(output, a, {0.0f, -0.7f, -0.15f});
    place(output, a, {0.0f, -1.052f, -0.15f});
    place(output, a, {0.0f, -1.4f, -0.15f});

    box(a, {-0.5f, -1.0f, 0.0f}, {1.6f, 0.37f, 0.18f});
    transformQuad(a, kFaceY0, T(0.0f, 0.0f, 0.02f) * S(1.03f, 1.0f, 1.2f));
    extrude(a, kFaceX1, T(0.18f, 0.0f, -0.02f) * S(1.0f, 1.0f, 0.7f) * RZ(0.1f));
    unweldVertices(a);
    place(output, a, {0.0f, -1.05f, 0.13f});

    // The parts are modelled hanging down and are turned over here. The scale acts first, so the
    // 0.3 shift is in final units.
    transformMesh(output, T(0.0f, 0.3f, 0.0f) * RX(kPi) * S(7.0f, 9.0f, 25.0f));
    // The sorting loop below reads these normals, so they have to be ready before it.
    computeNormals(output);

    // Set A keeps the faces that face sideways or back, set B only those facing up, down or
    // forward, so the two can take different materials.
    for (int32_t k = output.indices.count - 4; k >= 0; k -= 4) {
        // The loop runs from the last quad to the first, so a removal does not disturb the
        // positions still to be visited. All four corners must agree, within about 37 degrees of
        // the axis, and a normal that is not a number counts as not agreeing.
        bool allVertical = true, allForward = true;
        for (int32_t c = 0; c < 4; ++c) {
            const Vec3 n = output.vertices.items[output.indices.items[k + c]].normal;
            if (!(std::fabs(n.y) >= 0.8f)) allVertical = false;
            if (!(n.z >= 0.8f)) allForward = false;
        }
        // With removeFacing set the matching quads go, otherwise the rest go. The two calls
        // therefore split the same geometry without overlap or loss.
        const bool meets = allVertical || allForward;
        if (meets == removeFacing) removeQuad(output, k);
    }
    boxMapTexCoords(output, 0.078f);
    computeTangents(output);
}

// ---- slot 6: tubes --------------------------------------------------------------------------

constexpr int32_t kMaxTubeKeys = 16;

// The table holds four floats per key: the parameter, then x, y and z. A path may have at most
// kMaxTubeKeys keys, which kTube16 uses up.
struct TubePath {
    float table[kMaxTubeKeys * 4];
    Spline spline;
};

// Fills the table with a zero parameter for each key, has the parameters set evenly, and then
// builds the spline over it. The count is not checked here, so the caller must keep it within
// kMaxTubeKeys.
void initTubePath(TubePath& path, const float (*keys)[3], int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        path.table[4 * i] = 0.0f;
        path.table[4 * i + 1] = keys[i][0];
        path.table[4 * i + 2] = keys[i][1];
        path.table[4 * i + 3] = keys[i][2];
    }
    setUniformParameters(path.table, count * 4, 4);
    initSpline(path.spline, 4, path.table, count, kSplineCatmullRom);
}

// Adapter for sweep: the context must be a TubePath that initTubePath has filled.
Vec3 tubePath(float t, const void* context) {
    return evaluateVec3(static_cast<const TubePath*>(context)->spline, t);
}
float tubeRadius(float, const void*) { return 0.06f; }

// A loop that is nearly closed: its ends are 0.02 apart, less than the tube's thickness of 0.12.
constexpr float kTube16[16][3] = {
    {0.01f, 0.2f, -2.4f}, {-1.2f, 0.2f, -2.2f}, {-1.5f, 0.2f, -1.5f}, {-1.5f, 0.2f, 0.5f},
    {-1.5f, 0.2f, 1.5f},  {-1.5f, 0.5f, 2.0f},  {-1.5f, 0.5f, 3.0f},  {-0.75f, 0.5f, 3.8f},
    {0.75f, 0.5f, 3.8f},  {1.5f, 0.5f, 3.0f},   {1.5f, 0.5f, 2.0f},   {1.5f, 0.2f, 1.5f},
    {1.5f, 0.2f, 0.5f},   {1.5f, 0.2f, -1.5f},  {1.2f, 0.2f, -2.2f},  {-0.01f, 0.2f, -2.4f},
};
constexpr float kTube9[9][3] = {
    {-1.5f, -0.4f, 2.5f}, {-1.5f, -0.4f, 1.0f},  {-1.5f, -0.4f, -1.5f},
    {-1.2f, -0.4f, -2.2f}, {0.0f, -0.4f, -2.4f}, {1.2f, -0.4f, -2.2f},
    {1.5f, -0.4f, -1.5f}, {1.5f, -0.4f, 1.0f},   {1.5f, -0.4f, 2.5f},
};
constexpr float kTube11[11][3] = {
    {1.5f, -0.5f, 2.5f}, {1.5f, 0.0f, 2.5f},   {1.5f, 0.4f, 2.5f},  {1.4f, 0.7f, 2.8f},
    {1.0f, 1.2f, 3.4f},  {0.0f, 1.3f, 3.5f},   {-1.0f, 1.2f, 3.4f}, {-1.4f, 0.7f, 2.8f},
    {-1.5f, 0.4f, 2.5f}, {-1.5f, 0.0f, 2.5f},  {-1.5f, -0.5f, 2.5f},
};
constexpr float kTube5[5][3] = {
    {1.35f, -0.7f, 0.0f}, {1.5f, -0.4f, 0.0f}, {1.5f, 0.0f, 0.0f}, {1.5f, 0.3f, 0.0f},
    {1.2f, 0.5f, 0.0f},
};

// ---- turned profiles ------------------------------------------------------------------------

constexpr float kBodyCapProfile[6][2] = {
    {-0.15f, 0.45f}, {0.0f, 0.45f}, {0.04f, 0.45f}, {0.05f, 0.38f}, {0.075f, 0.34f}, {0.1f, 0.0f},
};
// Position along the axis, then radius. It begins and ends at radius zero, so the turned part is
// closed at both ends.
constexpr float kLampProfile[7][2] = {
    {-0.25f, 0.0f}, {-0.25f, 0.02f}, {-0.2f, 0.1f}, {-0.05f, 0.11f},
    {-0.04f, 0.12f}, {0.0f, 0.12f},  {0.0f, 0.0f},
};

// Texture coordinates wrap twice around and keep clear of the poles.
Vertex doubleWrap(Vertex v) {
    v.texCoord.x = 2.0f * v.texCoord.x;
    v.texCoord.y = 0.1f + 0.8f * v.texCoord.y;
    return v;
}

// The sphere stretched along z into a capsule about 3.7 long.
Vertex capsule(Vertex v) {
    const float z = v.position.z;
    // The two halves move apart to at least 1.4, and the stretched quads between them form the
    // straight side. For a sphere of radius 0.4 the tip reaches 1.4 + 0.5 * 0.8^0.4, about 1.86,
    // or 3.7 for both ends.
    const float reach = 1.4f + 0.5f * power(std::fabs(2.0f * z), 0.4f);
    v.position.z = z > 0.0f ? reach : -reach;
    // Taken from the stretched z, so the texture runs evenly along the straight side.
    v.texCoord.y = 0.2f * v.position.z + 0.45f;
    return v;
}

}  // namespace

void buildVesselBody(Mesh& output, MeshPool& pool) {
    Mesh& grid = takeScratchMesh(pool);
    struct Strip {
        float x0, x1;
        int32_t columns;
    };
    // The middle strip has columns 0.02 wide against 0.115 at the sides, giving reshapeHull enough
    // vertices near the centre line. Strips share their borders at 0.05 and -0.05 and have the
    // same rows, so their edges coincide.
    const Strip strips[3] = {{0.05f, 1.2f, 10}, {-1.2f, -0.05f, 10}, {-0.05f, 0.05f, 5}};
    for (const Strip& s : strips) {
        clearMesh(grid);
        appendHeightGrid(grid, hullHeight, s.x0, -1.0f, s.x1, 1.0f, s.columns, 40);
        mapVertices(grid, reshapeHull);
        appendMesh(output, grid);
    }
    // Must come before the turn below, which makes the heights point down.
    removeQuadsBelow(output);
    transformMesh(output, T(0.0f, 0.3f, 0.0f) * RX(kPi));

    Mesh& part = takeScratchMesh(pool);
    facesBox(part, kAllFaces, {-0.5f, -1.0f, -0.25f}, {0.02f, 0.3f, 0.1f});
    place(output, part, {0.0f, 0.0f, 0.8f});

    // Fin with a stepped edge and four small plates across it.
    Mesh& fin = takeScratchMesh(pool);
    box(fin, {-0.5f, -1.0f, -0.25f}, {0.02f, 0.4f, 0.1f});
    extrude(fin, kFaceZ0, T(0.0f, 0.0f, -0.005f) * S(0.25f, 1.0f, 1.0f));
    transformQuad(fin, kFaceZ1, T(0.0f, 0.0f, -0.01f) * S(0.5f, 1.0f, 1.0f));
    extrude(fin, kFaceZ1, T(0.0f, 0.0f, 0.005f) * S(0.5f, 1.0f, 1.0f));
    unweldVertices(fin);
    box(part, {-0.5f, -1.0f, -0.25f}, {0.1f, 0.02f, 0.09f});
    subdivide(part);
    // The plates join the fin after its vertices were split, so they keep their shared vertices,
    // and they move along with it in the shift below.
    place(fin, part, {0.0f, -0.1f, 0.0f});
    place(fin, part, {0.0f, -0.15f, 0.0f});
    place(fin, part, {0.0f, -0.25f, 0.0f});
    place(fin, part, {0.0f, -0.35f, 0.0f});
    translateMesh(fin, 0.0f, -0.3f, 0.805f);
    appendMesh(output, fin);
    // Everything so far is in hull units and is stretched here: the fin's height of 0.4 becomes
    // 3.6. The blades are added afterwards because they are sized in final units.
    scaleMesh(output, 7.0f, 9.0f, 25.0f);

    // Four propeller blades.
    box(part, {-0.5f, 0.0f, -0.5f}, {0.4f, 0.5f, 0.02f});
    extrudeQuad(part, kFaceZ1);
    transformQuad(part, kFaceY0, S(0.1f, 1.0f, 1.0f));
    subdivide(part);
    // Read from right to left, a blade is sized, pitched by 0.25, turned about z in quarter steps
    // from a start of 1 radian, and moved to the hub.
    for (int32_t k = 0; k < 4; ++k)
        appendTransformedMesh(output, part,
                              T(0.0f, -4.77f, 18.0f) * RZ(float(k) * kPi / 2.0f + 1.0f) *
                                  RY(0.25f) * S(2.8f));

    computeNormals(output);
    // Projects the texture from the side and flips it where the normal points to positive x, so it
    // runs the same way when seen from either side. It needs the normals from the line above, and
    // the tangents must follow it.
    mapVertices(output, [](Vertex v) {
        const float z = v.position.z;
        v.texCoord = Vec2{v.normal.x >= 0.0f ? -0.075f * z : 0.075f * z, 0.075f * v.position.y};
        return v;
    });
    computeTangents(output);
}

void buildDetailPartsA(Mesh& output, MeshPool& pool) { buildDetailParts(output, pool, true); }
void buildDetailPartsB(Mesh& output, MeshPool& pool) { buildDetailParts(output, pool, false); }

void buildCylindersAndArm(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    sweepShape(a, cylinderShape(), 20, 5);
    appendTransformedMesh(output, a, S(0.15f, 0.55f, 0.15f));
    appendTransformedMesh(output, a, S(0.1f, 1.0f, 0.1f));

    box(a, {-0.5f, -0.5f, -0.3f}, {0.1f, 0.1f, 0.35f});
    transformQuad(a, kFaceZ1, T(0.0f, 0.02f, 0.0f) * S(1.0f, 1.7f, 1.0f));
    extrude(a, kFaceZ0, T(0.0f, 0.0f, -0.03f) * S(1.0f, 0.3f, 1.0f));
    extrude(a, kFaceZ1, T(0.0f, -0.03f, 0.8f) * S(1.0f, 0.6f, 1.0f));
    extrude(a, kFaceZ1, T(0.0f, 0.0f, 0.05f) * S(0.6f, 0.8f, 1.0f));
    unweldVertices(a);
    // The arm is mapped on its own before joining the cylinders, which keep the coordinates of
    // their sweep. The box mapping needs the normals first.
    computeNormals(a);
    boxMapTexCoords(a, 1.0f);
    appendTransformedMesh(output, a, T(0.0f, 1.0f, 0.0f) * RY(kPi) * RX(-0.2f));
    scaleMesh(output, 7.0f);
    // Packed without tangents.
    computeNormals(output);
}

void buildRoundedBody(Mesh& output, MeshPool& pool) {
    // The face constants used below are positions in the index list, so output has to be empty on
    // entry for them to mean this box.
    appendBox(output, kAllFaces);
    translateMesh(output, -0.5f, -0.5f, -0.5f);
    scaleMesh(output, 2.8f, 3.0f, 3.5f);
    extrude(output, kFaceZ0, T(0.0f, 0.5f, -0.5f) * S(0.8f, 0.25f, 1.0f));
    transformQuad(output, kFaceY1, T(0.0f, 0.0f, 0.75f) * S(1.0f, 0.0f, 1.5f));
    extrude(output, kFaceZ1, S(0.9f, 0.7f, 0.7f));
    extrude(output, kFaceZ1, T(0.0f, 0.0f, -1.5f) * S(0.75f, 0.75f, 0.75f));
    transformQuad(output, kFaceY0, S(0.9f, 1.0f, 1.0f));
    extrude(output, kFaceY0, T(0.0f, 0.5f, 0.5f) * S(0.5f, 0.0f, 0.75f));
    // These rounds smooth the body alone, as the sphere, capsules and caps are appended later with
    // their own density.
    subdivide(output);
    subdivide(output);
    subdivide(output);
    // Normals are still zero, so every vertex takes the x projection.
    boxMapTexCoords(output, 0.25f);

    Mesh& a = takeScratchMesh(pool);
    sweepShape(a, sphereShape(), 36, 24);
    mapVertices(a, doubleWrap);
    appendTransformedMesh(output, a, T(0.0f, -0.2f, 2.6f) * RY(kPi / 2.0f) * S(1.2f));

    sweepShape(a, sphereShape(), 20, 17);
    // capsule stretches along z and its curve depends on the size, so the turn and the scale must
    // both come before it.
    rotateMesh(a, kPi / 2.0f, 1.0f, 0.0f);
    scaleMesh(a, 0.4f);
    mapVertices(a, capsule);
    appendTransformedMesh(output, a, T(1.3f, -1.0f, 0.4f) * RY(kPi));
    appendTransformedMesh(output, a, T(-1.3f, -1.0f, 0.4f));

    // One cap serves three times: full size on top, and twice at 0.4, lying sideways on the
    // negative x side.
    turnedProfile(a, kBodyCapProfile, 6, 20, 12);
    mapVertices(a, doubleWrap);
    appendTransformedMesh(output, a, T(0.0f, 1.38f, 1.0f));
    appendTransformedMesh(output, a, T(-1.23f, -0.35f, -0.5f) * RZ(kPi / 2.0f) * S(0.4f));
    appendTransformedMesh(output, a, T(-1.23f, -0.35f, 0.0f) * RZ(kPi / 2.0f) * S(0.4f));
    finish(output);
}

void buildTubes(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    TubePath path;

    initTubePath(path, kTube16, 16);
    // The loops and the arch get four steps per key, here 16 * 4 = 64; the short rib further down
    // gets one per span. path is reused, so each sweep must be done before the next initTubePath.
    sweep(a, tubePath, tubeRadius, 8, 64, &path);
    appendMesh(output, a);

    initTubePath(path, kTube9, 9);
    sweep(a, tubePath, tubeRadius, 8, 36, &path);
    appendMesh(output, a);

    initTubePath(path, kTube11, 11);
    sweep(a, tubePath, tubeRadius, 8, 44, &path);
    // The half turn about z hangs the arch upside down, its peak going from 1.3 to -1.3.
    appendTransformedMesh(output, a, RZ(kPi));

    initTubePath(path, kTube5, 5);
    sweep(a, tubePath, tubeRadius, 8, 4, &path);
    // The rib lies in the plane z = 0, so a half turn about y moves it to the other side without
    // changing its z. Two positions with two sides give four ribs.
    appendTransformedMesh(output, a, T(0.0f, 0.0f, 1.3f));
    appendTransformedMesh(output, a, T(0.0f, 0.0f, -0.5f));
    appendTransformedMesh(output, a, T(0.0f, 0.0f, 1.3f) * RY(kPi));
    appendTransformedMesh(output, a, T(0.0f, 0.0f, -0.5f) * RY(kPi));
    finish(output);
}

void buildTurnedParts(Mesh& output, MeshPool& pool) {
    Mesh& a = takeScratchMesh(pool);
    turnedProfile(a, kLampProfile, 7, 12, 14);
    // The lamp now spans 0.1 to 0.35 from the origin, so the turns below swing it around a point
    // behind it.
    translateMesh(a, 0.0f, 0.35f, 0.0f);
    rotateMesh(a, -kPi / 2.0f, 1.0f, 0.0f);
    const Vec3 X = {1.0f, 0.0f, 0.0f}, Y = {0.0f, 1.0f, 0.0f};
    // The lamp points along -z after the turn above; 189 degrees about x brings it round to +z,
    // tilted slightly down. The side pair uses 198 degrees and mirrored turns of 3.6 degrees about
    // y.
    appendTransformedMesh(output, a, rigid({0.0f, -1.48f, 3.15f}, 3.2986722f, X));
    appendTransformedMesh(output, a, rigid({-1.7f, 0.45f, 2.2f}, 3.4557521f, X, 0.06283186f, Y));
    appendTransformedMesh(output, a, rigid({1.7f, 0.45f, 2.2f}, 3.4557521f, X, -0.06283186f, Y));
    finish(output);
}
