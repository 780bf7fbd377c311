/*
 * Builds quad meshes by appending vertices and then four indices per quad. buildSweep moves a ring
 * along a path and joins neighbouring rings; the small path and radius functions here supply the
 * cylinder, sphere and barrel it can sweep. The box builders read fixed corner tables, and
 * appendHeightGrid samples a height function over a rectangle. Builders that add a base index can
 * extend a filled mesh, while the others number from 0.
 */
#include "mesh/generators.h"

#include <cmath>

namespace {

Vertex plainVertex(Vec3 position, Vec2 texCoord) {
    Vertex v = {};
    v.position = position;
    v.texCoord = texCoord;
    return v;
}

// The profile is read whenever either function is absent, so it may be null only if both are set.
Vec3 sweepPath(const SweepShape& shape, float t) {
    if (shape.pathFunction) return shape.pathFunction(t, shape.context);
    return {0.0f, evaluateVec2(*shape.profile, t).x, 0.0f};
}

float sweepRadius(const SweepShape& shape, float t) {
    if (shape.radiusFunction) return shape.radiusFunction(t, shape.context);
    // The small addition keeps a zero-radius key from collapsing its ring to a point.
    return evaluateVec2(*shape.profile, t).y + 0.000001f;
}

Vec3 cylinderPath(float t, const void*) { return {0.0f, t, 0.0f}; }
float cylinderRadius(float, const void*) { return 1.0f; }

// t = 0 gives y = -1, t = 0.5 gives 0 and t = 1 gives +1, with the matching cosine as radius.
Vec3 spherePath(float t, const void*) { return {0.0f, sine((t - 0.5f) * kPi), 0.0f}; }
float sphereRadius(float t, const void*) { return cosine((t - 0.5f) * kPi) + 0.000001f; }

// The centre stands still over the first and last quarter, so only the radius changes there and
// the rings form flat discs. buildSweep sees no movement on them and keeps its last axis.
Vec3 barrelPath(float t, const void*) {
    if (t <= 0.25f) return {0.0f, -0.5f, 0.0f};
    if (t >= 0.75f) return {0.0f, 0.5f, 0.0f};
    return {0.0f, -0.5f * cosine((2.0f * t - 0.5f) * kPi), 0.0f};
}
// The pieces meet at the rim: 3.2 * 0.25 is 0.8, where the side begins with a sine of 0. At t =
// 0.5 the sine is 1 and the radius 1.0.
float barrelRadius(float t, const void*) {
    if (t <= 0.25f) return 3.2f * t + 0.0001f;
    if (t >= 0.75f) return 3.2f * (1.0f - t) + 0.0001f;
    return 0.8f + 0.2f * power(sine((2.0f * t - 0.5f) * kPi), 0.7f);
}

// Unit-cube corners face by face: x=0, x=1, y=0, y=1, z=0, z=1. The first eight are also the
// eight distinct corners that appendBox shares.
const Vec3 kCubeCorners[24] = {
    {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0},  //
    {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1},  //
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},  //
    {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0},  //
    {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},  //
    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},  //
};

// The six faces in the numbering of the eight shared corners.
const int32_t kBoxFaceCorners[24] = {
    0, 1, 2, 3,  //
    4, 5, 6, 7,  //
    0, 4, 7, 1,  //
    3, 2, 6, 5,  //
    0, 3, 5, 4,  //
    1, 7, 6, 2,  //
};

}  // namespace

SweepShape cylinderShape() {
    SweepShape s;
    s.pathFunction = cylinderPath;
    s.radiusFunction = cylinderRadius;
    return s;
}

SweepShape sphereShape() {
    SweepShape s;
    s.pathFunction = spherePath;
    s.radiusFunction = sphereRadius;
    return s;
}

SweepShape barrelShape() {
    SweepShape s;
    s.pathFunction = barrelPath;
    s.radiusFunction = barrelRadius;
    return s;
}

Mesh& buildSweep(Mesh& mesh, const SweepShape& shape, int32_t segments, int32_t rings) {
    const bool faceted = segments < 0;
    const int32_t n = faceted ? -segments : segments;
    const float fr = static_cast<float>(rings);
    const float fn = static_cast<float>(n);
    Vec3 axis = {0.0f, 1.0f, 0.0f};
    Vec3 side = {1.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i <= rings; ++i) {
        const float t = static_cast<float>(i) / fr;
        const Vec3 centre = sweepPath(shape, t);
        // The direction is taken half a ring ahead, so path functions are also called slightly
        // beyond t = 1.
        Vec3 d = sweepPath(shape, t + 0.5f / fr) - centre;
        // Never let the frame turn over, in particular on the last ring, whose step goes back.
        if (dot(d, axis) < 0.0f) d = -d;
        const float len = length(d);
        // A path that stands still has no direction; the previous ring's axis stays in use and a
        // division by zero is avoided.
        if (len > 0.0001f) axis = d / len;
        // The double cross product leaves the part of side at right angles to the axis. Carrying
        // it from ring to ring keeps the tube from twisting, but side must never become parallel
        // to the axis.
        side = cross(axis, cross(side, axis));
        const Vec3 x = side / length(side);
        const Vec3 z = cross(x, axis);
        const float radius = sweepRadius(shape, t);
        // Column n lies on column 0 again, with texCoord x of 0 instead of 1, so the texture does
        // not run backwards across the seam.
        for (int32_t j = 0; j <= n; ++j) {
            const float u0 = static_cast<float>(j) / fn;
            const int32_t copies = faceted && j < n ? 2 : 1;
            for (int32_t c = 0; c < copies; ++c) {
                // The facet's own edge vertex sits a sliver further on.
                const float u = c == 0 ? u0 : u0 + 0.0001f;
                const float angle = 2.0f * kPi * u;
                Vec3 p = x * (radius * cosine(angle)) + z * (radius * sine(angle)) + centre;
                appendVertex(mesh, plainVertex(p, {1.0f - u, t}));
            }
        }
    }
    // Must match the columns emitted above: 4 facets give 9 vertices per ring and so 8 quads.
    const int32_t w = faceted ? 2 * n : n;
    for (int32_t i = 0; i < rings; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            // For 3 smooth segments, i = 1 and j = 2 give a = 6 and b = 10, hence the quad 6, 10,
            // 11, 7.
            const int32_t a = i * (w + 1) + j;
            const int32_t b = (i + 1) * (w + 1) + j;
            appendIndex(mesh, a);
            appendIndex(mesh, b);
            appendIndex(mesh, b + 1);
            appendIndex(mesh, a + 1);
        }
    }
    return mesh;
}

Mesh& appendBox(Mesh& mesh, int32_t faceMask) {
    // Taken before the corners are appended. They go in whatever the mask says, since the face
    // table refers to all eight.
    const int32_t base = mesh.vertices.count;
    for (int32_t c = 0; c < 8; ++c) appendVertex(mesh, plainVertex(kCubeCorners[c], {0, 0}));
    // e / 4 is the face number: mask 5 has bits 0 and 2 set and emits the faces x=0 and y=0.
    for (int32_t e = 0; e < 24; ++e)
        if (faceMask & (1 << (e / 4))) appendIndex(mesh, base + kBoxFaceCorners[e]);
    return mesh;
}

Mesh& buildBoxFaces(Mesh& mesh, int32_t faceMask) {
    int32_t appended = 0;
    for (int32_t e = 0; e < 24; ++e) {
        if (!(faceMask & (1 << (e / 4)))) continue;
        appendVertex(mesh, plainVertex(kCubeCorners[e], {0, 0}));
        // Counts emitted corners rather than e, so skipped faces leave no gap in the numbering.
        appendIndex(mesh, appended++);
    }
    return mesh;
}

// nx and nz must be at least 1, as both are divisors. Reversing just one of the two ranges would
// turn the quads face down.
Mesh& appendHeightGrid(Mesh& mesh, HeightFunction h, float x0, float z0, float x1, float z1,
                       int32_t nx, int32_t nz, const void* context) {
    const int32_t base = mesh.vertices.count;
    const float fx = static_cast<float>(nx), fz = static_cast<float>(nz);
    for (int32_t i = 0; i <= nz; ++i) {
        const float z = z0 + (z1 - z0) * static_cast<float>(i) / fz;
        for (int32_t j = 0; j <= nx; ++j) {
            const float x = x0 + (x1 - x0) * static_cast<float>(j) / fx;
            Vec2 uv = {static_cast<float>(j) / fx, 1.0f - static_cast<float>(i) / fz};
            appendVertex(mesh, plainVertex({x, h(x, z, context), z}, uv));
        }
    }
    for (int32_t i = 0; i < nz; ++i) {
        for (int32_t j = 0; j < nx; ++j) {
            // With base 10, nx = 2 and nz = 1, the quad at j = 1 has a = 11 and b = 14, hence 11,
            // 14, 15, 12.
            const int32_t a = base + i * (nx + 1) + j;
            const int32_t b = base + (i + 1) * (nx + 1) + j;
            appendIndex(mesh, a);
            appendIndex(mesh, b);
            appendIndex(mesh, b + 1);
            appendIndex(mesh, a + 1);
        }
    }
    return mesh;
}
