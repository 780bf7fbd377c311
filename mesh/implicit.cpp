/*
 * Turns a scalar field into a quad mesh and defines one such field, a figure made of balls and
 * limbs. polygoniseImplicit samples a fixed grid, splits each cell into six tetrahedra and emits a
 * face where the field changes sign inside one. Vertices sit on grid edges and are shared through
 * a hash cache keyed by the integer corners of the edge, which lives for one call. figureDistance
 * fits the field signature and depends only on its arguments and constant tables.
 */
#include "mesh/implicit.h"

#include <cmath>

#include "core/memory.h"
#include "core/random.h"

namespace {

// Corner c of a cell: which bound (0 lo, 1 hi) it takes along x, y and z.
constexpr int kCornerBounds[8][3] = {
    {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0},
};

// Six tetrahedra sharing the diagonal from corner 1 to corner 7.
constexpr int kTetrahedra[6][4] = {
    {1, 3, 2, 7}, {3, 1, 0, 7}, {2, 7, 6, 1}, {4, 7, 0, 1}, {7, 5, 1, 4}, {6, 5, 1, 7},
};

// Orderings (as positions in the tetrahedron) tried for the sign tests, in order.
constexpr int kOrderings[6][4] = {
    {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 1, 2, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {3, 1, 0, 2},
};

bool keysEqual(const EdgeVertexKey& a, const EdgeVertexKey& b) {
    for (int n = 0; n < 6; ++n)
        if (a.k[n] != b.k[n]) return false;
    return true;
}

// Probe positions of the double hash: p_n = (h + n*s) mod slots, made non-negative. The sums
// wrap in 32 bits like the signed arithmetic they stand for.
void probePositions(const EdgeVertexKey& key, int32_t out[kEdgeVertexCacheProbes]) {
    uint32_t h = hashData(key.k, sizeof key.k);
    // The step is hashed from the first hash, so keys that start at the same slot usually part
    // afterwards. A step divisible by the slot count would probe one slot again and again, hence
    // the loop.
    uint32_t s = hashInt(static_cast<int32_t>(h + 1u));
    while (s % uint32_t(kEdgeVertexCacheSlots) == 0) s += 1u;
    for (int n = 0; n < kEdgeVertexCacheProbes; ++n) {
        // The sum is read as signed before the remainder is taken, so the remainder can be
        // negative: -5 becomes slots - 5.
        int32_t sum = int32_t(h + uint32_t(n) * s);
        int32_t p = sum % kEdgeVertexCacheSlots;
        if (p < 0) p += kEdgeVertexCacheSlots;
        out[n] = p;
    }
}

// Orders corners by z, then y, then x, using grid indices so that rounding plays no part.
bool smallerCorner(const GridCorner& a, const GridCorner& b) {
    if (a.iz != b.iz) return a.iz < b.iz;
    if (a.iy != b.iy) return a.iy < b.iy;
    return a.ix < b.ix;
}

// Returns the vertex where the surface crosses the edge, creating it on first use. Sorting the
// ends makes p-q and q-p one key, and the interpolation always runs the same way.
int32_t edgeVertex(Mesh& mesh, EdgeVertexCache& cache, GridCorner p, GridCorner q) {
    if (smallerCorner(q, p)) {
        GridCorner t = p;
        p = q;
        q = t;
    }
    // A surface through a corner gives one vertex for all edges meeting there.
    int32_t pi[3] = {p.ix, p.iy, p.iz};
    int32_t qi[3] = {q.ix, q.iy, q.iz};
    // An end with value 0 replaces the other end in the key, so the key names that corner alone.
    // The values themselves stay, and t comes out as 0 or 1, exactly at the corner.
    if (p.value == 0.0f) { qi[0] = pi[0]; qi[1] = pi[1]; qi[2] = pi[2]; }
    if (q.value == 0.0f) { pi[0] = qi[0]; pi[1] = qi[1]; pi[2] = qi[2]; }
    EdgeVertexKey key = {{pi[0], pi[1], pi[2], qi[0], qi[1], qi[2]}};
    int32_t found = lookupEdgeVertex(cache, key);
    if (found >= 0) return found;

    // Callers pass one end above 0 and one not above it, so the divisor is never 0. Values 0.3 and
    // -0.1 give t = 0.75.
    float t = p.value / (p.value - q.value);
    Vertex v = {};
    v.position = Vec3{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
    int32_t index = int32_t(mesh.vertices.count);
    appendVertex(mesh, v);
    // If every probe is taken the vertex is not remembered. The index is still good, and a later
    // request for the edge appends a duplicate.
    insertEdgeVertex(cache, key, index);
    return index;
}

void emitFace(Mesh& mesh, EdgeVertexCache& cache, const GridCorner* c, const int edges[4][2]) {
    for (int e = 0; e < 4; ++e) appendIndex(mesh, edgeVertex(mesh, cache, c[edges[e][0]], c[edges[e][1]]));
}

// Emits at most one face, and none if all four corners lie on the same side. Every ordering is an
// even permutation, so the tetrahedron is never mirrored and the edge lists below keep their
// winding.
void polygoniseTetrahedron(Mesh& mesh, EdgeVertexCache& cache, const GridCorner* corners,
                           const int tet[4]) {
    for (int o = 0; o < 6; ++o) {
        GridCorner P[4];
        for (int n = 0; n < 4; ++n) P[n] = corners[tet[kOrderings[o][n]]];
        bool s0 = P[0].value > 0.0f, s1 = P[1].value > 0.0f, s2 = P[2].value > 0.0f,
             s3 = P[3].value > 0.0f;
        // Two corners against two: the surface cuts four edges, listed so that neighbours share a
        // side of the tetrahedron. The six orderings begin with the six possible pairs, so such a
        // split is always found.
        if (s0 && s1 && !s2 && !s3) {
            static const int e[4][2] = {{0, 2}, {0, 3}, {1, 3}, {1, 2}};
            emitFace(mesh, cache, P, e);
            return;
        }
        // The first four orderings have already put each corner in front once, which is enough for
        // the one-against-three cases.
        if (o >= 4) continue;
        if (s0 && !s1 && !s2 && !s3) {
            // A triangle repeats its last vertex, so the index list stays at four per face.
            static const int e[4][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 3}};
            emitFace(mesh, cache, P, e);
            return;
        }
        if (!s0 && s1 && s2 && s3) {
            // The reverse of the list above, because the positive side now lies across the face.
            static const int e[4][2] = {{0, 3}, {0, 2}, {0, 1}, {0, 1}};
            emitFace(mesh, cache, P, e);
            return;
        }
    }
}

}  // namespace

void createEdgeVertexCache(EdgeVertexCache& cache) {
    cache.slots = static_cast<EdgeVertexSlot*>(
        heapAllocateZeroed(kEdgeVertexCacheSlots, sizeof(EdgeVertexSlot)));
    cache.vertexIndices = static_cast<int32_t*>(
        heapAllocateZeroed(kEdgeVertexCacheSlots, sizeof(int32_t)));
    // Zeroed memory would read as occupied slots with key 0, so each slot has to be marked empty
    // before the first lookup.
    for (int32_t n = 0; n < kEdgeVertexCacheSlots; ++n) cache.slots[n].empty = 1;
}

void destroyEdgeVertexCache(EdgeVertexCache& cache) {
    heapFree(cache.slots);
    heapFree(cache.vertexIndices);
    cache.slots = nullptr;
    cache.vertexIndices = nullptr;
}

int32_t lookupEdgeVertex(const EdgeVertexCache& cache, const EdgeVertexKey& key) {
    int32_t probes[kEdgeVertexCacheProbes];
    probePositions(key, probes);
    for (int n = 0; n < kEdgeVertexCacheProbes; ++n) {
        const EdgeVertexSlot& slot = cache.slots[probes[n]];
        // Insertion takes the first free slot of the same probe order, so the key cannot sit
        // beyond an empty one. A deleted slot proves nothing and is passed over.
        if (slot.empty) return -1;
        if (!slot.deleted && keysEqual(slot.key, key)) return cache.vertexIndices[probes[n]];
    }
    return -1;
}

// Does not look for an existing copy of the key, so call lookupEdgeVertex first. Returns false,
// storing nothing, when no probed slot is free.
bool insertEdgeVertex(EdgeVertexCache& cache, const EdgeVertexKey& key, int32_t vertexIndex) {
    int32_t probes[kEdgeVertexCacheProbes];
    probePositions(key, probes);
    for (int n = 0; n < kEdgeVertexCacheProbes; ++n) {
        EdgeVertexSlot& slot = cache.slots[probes[n]];
        if (slot.empty || slot.deleted) {
            slot.key = key;
            slot.empty = 0;
            slot.deleted = 0;
            cache.vertexIndices[probes[n]] = vertexIndex;
            return true;
        }
    }
    return false;
}

// Coordinates are computed from the index and not by adding steps, so cells sharing a corner get
// identical floats. Here k = 0 gives -0.5, k = 15 about 0 and k = 30 about 0.5.
float implicitGridX(int32_t k) { return lerpf(-0.5f, 0.5f, float(k) * 0.033333335f); }
float implicitGridY(int32_t j) { return lerpf(-0.1f, 1.4f, float(j) * 0.022222223f); }
float implicitGridZ(int32_t i) { return lerpf(-0.5f, 0.5f, float(i) * 0.04f); }

// New indices follow the vertices already in the mesh, so it need not be empty.
Mesh& polygoniseImplicit(ImplicitFunction function, Mesh& mesh) {
    EdgeVertexCache cache;
    createEdgeVertexCache(cache);
    for (int32_t i = 0; i < kImplicitCellsZ; ++i) {
        for (int32_t j = 0; j < kImplicitCellsY; ++j) {
            for (int32_t k = 0; k < kImplicitCellsX; ++k) {
                GridCorner corners[8];
                for (int c = 0; c < 8; ++c) {
                    GridCorner& g = corners[c];
                    g.ix = k + kCornerBounds[c][0];
                    g.iy = j + kCornerBounds[c][1];
                    g.iz = i + kCornerBounds[c][2];
                    g.x = implicitGridX(g.ix);
                    g.y = implicitGridY(g.iy);
                    g.z = implicitGridZ(g.iz);
                    // Neighbouring cells evaluate a shared corner again, so the function must
                    // return the same value for the same point or the surface would tear.
                    g.value = function(g.x, g.y, g.z);
                }
                // Opposite faces of a cell are cut along parallel diagonals, so the tetrahedra of
                // adjacent cells meet edge to edge.
                for (int t = 0; t < 6; ++t) polygoniseTetrahedron(mesh, cache, corners, kTetrahedra[t]);
            }
        }
    }
    destroyEdgeVertexCache(cache);
    return mesh;
}

namespace {

struct FigurePoint {
    float radius, x, y, z;
};

constexpr FigurePoint kFigurePoints[22] = {
    {0.03f, 0.15f, 0.0f, 0.36f},    {0.05f, 0.1f, 0.0f, 0.23f},     {0.06f, 0.21f, 0.44f, 0.24f},
    {0.125f, 0.1f, 0.47f, -0.25f},  {0.03f, -0.18f, 0.0f, 0.44f},   {0.05f, -0.14f, 0.02f, 0.27f},
    {0.06f, -0.14f, 0.48f, 0.25f},  {0.125f, -0.1f, 0.47f, -0.23f}, {0.01f, 0.36f, 0.72f, 0.2f},
    {0.04f, 0.38f, 0.8f, 0.1f},     {0.045f, 0.38f, 0.8f, -0.18f},  {0.07f, 0.2f, 0.96f, -0.32f},
    {0.01f, -0.38f, 1.08f, 0.35f},  {0.04f, -0.38f, 1.08f, 0.3f},   {0.045f, -0.33f, 0.99f, 0.0f},
    {0.07f, -0.2f, 1.0f, -0.27f},   {0.15f, 0.0f, 0.65f, -0.26f},   {0.09f, 0.0f, 1.03f, -0.32f},
    {0.08f, 0.0f, 1.26f, -0.28f},   {0.077f, 0.0f, 1.262f, -0.23f}, {0.075f, 0.0f, 1.17f, -0.23f},
    {0.025f, 0.0f, 1.19f, -0.142f},
};

// a and b are positions in kFigurePoints. p1 shifts the widest or narrowest place along the limb,
// and p2 sets how far the radius swells or, if negative, shrinks there.
struct FigureSegment {
    int a, b;
    float p1, p2;
};

constexpr FigureSegment kFigureSegments[23] = {
    {0, 1, 1.0f, 0.0f},     {1, 2, 1.8f, 0.35f},    {2, 3, 0.8f, 0.25f},   {4, 5, 1.0f, 0.0f},
    {5, 6, 1.6f, 0.3f},     {6, 7, 0.9f, 0.2f},     {8, 9, 1.0f, 0.0f},    {9, 10, 2.2f, 0.25f},
    {10, 11, 0.8f, 0.2f},   {12, 13, 1.0f, 0.0f},   {13, 14, 2.2f, 0.25f}, {14, 15, 0.8f, 0.2f},
    {3, 16, 1.0f, 0.11f},   {7, 16, 1.0f, 0.11f},   {11, 16, 2.5f, 0.075f}, {15, 16, 1.8f, 0.1f},
    {11, 17, 1.0f, 0.0f},   {15, 17, 1.0f, 0.0f},   {16, 17, 1.15f, 0.18f}, {17, 18, 0.9f, -0.2f},
    {18, 19, 0.8f, 0.1f},   {19, 20, 0.6f, -0.1f},  {19, 21, 0.8f, 0.35f},
};

}  // namespace

// Negative inside the figure and positive outside. The result is the minimum over the end balls
// and the limbs between them.
float figureDistance(float x, float y, float z) {
    const Vec3 P = {x, y, z};
    float d = 1e30f;
    for (const FigureSegment& seg : kFigureSegments) {
        const FigurePoint& A = kFigurePoints[seg.a];
        const FigurePoint& B = kFigurePoints[seg.b];
        const Vec3 a = {A.x, A.y, A.z};
        const Vec3 b = {B.x, B.y, B.z};
        const float e = length(P - a) - A.radius;
        const float f = length(P - b) - B.radius;
        const Vec3 ab = b - a;
        // The nearest place on the segment, as a fraction from a to b. The ends must differ, or
        // this divides by zero.
        const float t = clampf(dot(P - a, ab) / dot(ab, ab), 0.0f, 1.0f);
        float s = length(P - a - ab * t);
        const float r = lerpf(A.radius, B.radius, t);
        // w lies in [-0.5, 1], so s cannot drop below this bound. Where the bound is clear of
        // the running minimum, s cannot change the result and its sine and power are skipped.
        const float closest = minf(d, minf(f, e));
        if (s - r * (1.0f + std::fabs(seg.p2)) - 1e-4f > closest) {
            // The end balls still count when the limb is skipped.
            d = closest;
            continue;
        }
        // w is -0.5 at both ends and 1 where power(t, p1) is 0.5. With p1 = 1.8 and p2 = 0.35 the
        // peak is near t = 0.68, where the radius is 1.35 * r, against 0.825 * r at the ends.
        const float w = 0.25f + 0.75f * sine(2.0f * kPi * (power(t, seg.p1) - 0.25f));
        s = s - r * (1.0f + seg.p2 * w);
        d = minf(d, minf(minf(f, e), s));
    }
    return d;
}
