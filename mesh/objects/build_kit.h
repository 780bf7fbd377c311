// Building idioms shared by the object builders: placement matrices, boxes, profile lists,
// face pushes and bends, turned profiles and the finishing order.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "core/random.h"
#include "mesh/generators.h"
#include "mesh/mesh.h"
#include "mesh/operators.h"
#include "mesh/spline.h"

namespace kit {

constexpr float kDegrees = kPi / 180.0f;

// Placement matrices, composed as T * R * S.
inline Mat4 T(float x, float y, float z) { return mat4Translation(x, y, z); }
inline Mat4 T(Vec3 p) { return mat4Translation(p.x, p.y, p.z); }
inline Mat4 S(float sx, float sy, float sz) { return mat4Scaling(sx, sy, sz); }
inline Mat4 S(float s) { return mat4Scaling(s, s, s); }
inline Mat4 RX(float a) { return mat4Rotation(a, Vec3{1.0f, 0.0f, 0.0f}); }
inline Mat4 RY(float a) { return mat4Rotation(a, Vec3{0.0f, 1.0f, 0.0f}); }
inline Mat4 RZ(float a) { return mat4Rotation(a, Vec3{0.0f, 0.0f, 1.0f}); }

constexpr int32_t kAllFaces = 63;
constexpr int32_t kNoBottom = 251;

// Face slots (first index) of a box with all faces and of one without bottom.
constexpr int32_t kFaceX0 = 0, kFaceX1 = 4, kFaceY0 = 8, kFaceY1 = 12, kFaceZ0 = 16, kFaceZ1 = 20;
constexpr int32_t kTopNoBottom = 8;

// `appendBox` into an emptied mesh, then translated by t and scaled by s.
Mesh& box(Mesh& m, int32_t mask = kAllFaces);
Mesh& box(Mesh& m, Vec3 t, Vec3 s, int32_t mask = kAllFaces);
Mesh& boxScaled(Mesh& m, Vec3 s, int32_t mask = kAllFaces);
// `buildBoxFaces` into an emptied mesh, translated by t, scaled by s.
Mesh& facesBox(Mesh& m, int32_t mask, Vec3 t, Vec3 s);
Mesh& facesBoxScaled(Mesh& m, int32_t mask, Vec3 s);

inline Mesh& place(Mesh& target, const Mesh& part, Vec3 p) {
    return appendTransformedMesh(target, part, T(p));
}

// extrudeQuad k, then transformQuad k with a.
Mesh& extrude(Mesh& m, int32_t k, const Mat4& a);

// Profile lists on face k: pairs (lift, scale), triples (lift, sx, sz), quadruples
// (dy, dz, sx, sy).
Mesh& liftList(Mesh& m, int32_t k, const float (*pairs)[2], int32_t count);
Mesh& liftList3(Mesh& m, int32_t k, const float (*triples)[3], int32_t count);
Mesh& profile4(Mesh& m, int32_t k, const float (*quads)[4], int32_t count);

// Moves face k along its own normal (q1 - q0) x (q2 - q0) by distance.
Mesh& push(Mesh& m, int32_t k, float distance);
Mesh& extrudePush(Mesh& m, int32_t k, float distance);
// n times: rotate face k by degrees / n about the axis, extrude, push by length / n.
Mesh& bend(Mesh& m, int32_t k, int32_t steps, float length, float degrees, Vec3 axis);

// Turned profile: (height, radius) keys, Catmull-Rom with uniform parameters, swept into an
// emptied mesh (negative segments: faceted). At most kMaxProfileKeys keys.
constexpr int32_t kMaxProfileKeys = 24;
Mesh& turnedProfile(Mesh& m, const float (*keys)[2], int32_t keyCount, int32_t segments,
                    int32_t rings);

// Sweeps of plain functions of t (no context) into an emptied mesh.
Mesh& sweep(Mesh& m, SweepPathFunction path, SweepRadiusFunction radius, int32_t segments,
            int32_t rings, const void* context = nullptr);
Mesh& sweepShape(Mesh& m, const SweepShape& shape, int32_t segments, int32_t rings);

// Rigid placement: rotation about axis a1, then (applied first) about a2.
Mat4 rigid(Vec3 t, float angle1, Vec3 axis1, float angle2 = 0.0f, Vec3 axis2 = {0, 1, 0});

// computeNormals, boxMapTexCoords(scale), computeTangents.
Mesh& finishBoxMapped(Mesh& m, float scale);
// computeNormals, computeTangents.
Mesh& finish(Mesh& m);

}  // namespace kit
