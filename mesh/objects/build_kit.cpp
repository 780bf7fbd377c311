/*
 * Turns short lists of numbers into meshes by chaining the mesh operators on one caller-owned
 * Mesh, which most helpers return by reference for further calls. The box and sweep helpers empty
 * the mesh first, whereas the face helpers rework the quad whose first index is k. A builder
 * therefore starts with a box or sweep, shapes its faces, and calls a finishing helper last.
 */
#include "mesh/objects/build_kit.h"

namespace kit {

Mesh& box(Mesh& m, int32_t mask) {
    clearMesh(m);
    return appendBox(m, mask);
}

Mesh& box(Mesh& m, Vec3 t, Vec3 s, int32_t mask) {
    box(m, mask);
    // The scale also stretches the offset: t.y = 0.5 with s.y = 2 ends as a shift of 1.
    translateMesh(m, t);
    return scaleMesh(m, s.x, s.y, s.z);
}

Mesh& boxScaled(Mesh& m, Vec3 s, int32_t mask) {
    box(m, mask);
    return scaleMesh(m, s.x, s.y, s.z);
}

Mesh& facesBox(Mesh& m, int32_t mask, Vec3 t, Vec3 s) {
    clearMesh(m);
    buildBoxFaces(m, mask);
    translateMesh(m, t);
    return scaleMesh(m, s.x, s.y, s.z);
}

Mesh& facesBoxScaled(Mesh& m, int32_t mask, Vec3 s) {
    clearMesh(m);
    buildBoxFaces(m, mask);
    return scaleMesh(m, s.x, s.y, s.z);
}

// Relies on k still naming the moving cap after extrudeQuad, so repeated calls with the same k
// stack up.
Mesh& extrude(Mesh& m, int32_t k, const Mat4& a) {
    extrudeQuad(m, k);
    return transformQuad(m, k, a);
}

// Entries accumulate, each starting from the face the last one left: scales 0.5 and 0.5 leave a
// quarter of the width. A count of zero changes nothing.
Mesh& liftList(Mesh& m, int32_t k, const float (*pairs)[2], int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        extrude(m, k, T(0.0f, pairs[i][0], 0.0f) * S(pairs[i][1], 1.0f, pairs[i][1]));
    return m;
}

Mesh& liftList3(Mesh& m, int32_t k, const float (*triples)[3], int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        extrude(m, k, T(0.0f, triples[i][0], 0.0f) * S(triples[i][1], 1.0f, triples[i][2]));
    return m;
}

Mesh& profile4(Mesh& m, int32_t k, const float (*quads)[4], int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        extrude(m, k, T(0.0f, quads[i][0], quads[i][1]) * S(quads[i][2], quads[i][3], 1.0f));
    return m;
}

Mesh& push(Mesh& m, int32_t k, float distance) {
    const int32_t* q = m.indices.items + k;
    Vec3 p0 = m.vertices.items[q[0]].position;
    Vec3 p1 = m.vertices.items[q[1]].position;
    Vec3 p2 = m.vertices.items[q[2]].position;
    // A negative distance moves the face against its normal.
    Vec3 n = normalize(cross(p1 - p0, p2 - p0)) * distance;
    return transformQuad(m, k, T(n));
}

Mesh& extrudePush(Mesh& m, int32_t k, float distance) {
    extrudeQuad(m, k);
    return push(m, k, distance);
}

Mesh& bend(Mesh& m, int32_t k, int32_t steps, float length, float degrees, Vec3 axis) {
    for (int32_t i = 0; i < steps; ++i) {
        // Turning before extruding lets the push follow the tilted normal. With 4 steps, 90
        // degrees and length 2, each pass turns 22.5 degrees and advances 0.5.
        transformQuad(m, k, mat4Rotation(degrees / float(steps) * kDegrees, axis));
        extrudeQuad(m, k);
        push(m, k, length / float(steps));
    }
    return m;
}

Mesh& turnedProfile(Mesh& m, const float (*keys)[2], int32_t keyCount, int32_t segments,
                    int32_t rings) {
    float table[kMaxProfileKeys * 3];
    for (int32_t i = 0; i < keyCount; ++i) {
        // Placeholder for the parameter, which setUniformParameters fills in before initSpline
        // reads the table.
        table[3 * i] = 0.0f;
        table[3 * i + 1] = keys[i][0];
        table[3 * i + 2] = keys[i][1];
    }
    setUniformParameters(table, keyCount * 3, 3);
    Spline profile;
    initSpline(profile, 3, table, keyCount, kSplineCatmullRom);
    SweepShape shape;
    shape.profile = &profile;
    clearMesh(m);
    return buildSweep(m, shape, segments, rings);
}

Mesh& sweep(Mesh& m, SweepPathFunction path, SweepRadiusFunction radius, int32_t segments,
            int32_t rings, const void* context) {
    SweepShape shape;
    shape.pathFunction = path;
    shape.radiusFunction = radius;
    shape.context = context;
    clearMesh(m);
    return buildSweep(m, shape, segments, rings);
}

Mesh& sweepShape(Mesh& m, const SweepShape& shape, int32_t segments, int32_t rings) {
    clearMesh(m);
    return buildSweep(m, shape, segments, rings);
}

Mat4 rigid(Vec3 t, float angle1, Vec3 axis1, float angle2, Vec3 axis2) {
    RigidTransform r = rigidFromAxisAngle(angle1, axis1.x, axis1.y, axis1.z);
    if (angle2 != 0.0f) rotateAbout(r, angle2, axis2.x, axis2.y, axis2.z);
    // Set after both rotations, so t reaches the matrix unrotated.
    r.translation = t;
    return toMatrix(r);
}

Mesh& finishBoxMapped(Mesh& m, float scale) {
    computeNormals(m);
    // Tangents follow the texture coordinates, so the mapping has to come before them.
    boxMapTexCoords(m, scale);
    return computeTangents(m);
}

// Texture coordinates must already be in place, as buildRimmedDisc arranges.
Mesh& finish(Mesh& m) {
    computeNormals(m);
    return computeTangents(m);
}

}  // namespace kit
