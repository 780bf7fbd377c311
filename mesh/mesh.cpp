/*
 * Builds quad meshes from appended pieces, moves and shades them, and turns the result into packed
 * vertex and triangle arrays. buildPackedMesh drives one object: it allocates an output mesh,
 * rewinds the pool, runs the builder, then measures, compacts, packs and triangulates. Builders
 * assemble parts in scratch meshes and copy them over with the append functions, which shift
 * indices by the destination's vertex count. Normals must exist before tangents, since
 * computeTangents projects against them. Clearing a mesh or rewinding the pool only resets
 * counters, so storage is reused without reallocation.
 */
#include "mesh/mesh.h"

#include <cmath>

#include "core/memory.h"

// The capacities are not stored in the mesh, so callers of the append functions have to know them.
// Storage the mesh held before is overwritten, not released.
Mesh& createMesh(Mesh& mesh, int32_t indexCapacity, int32_t vertexCapacity) {
    mesh.indices.count = 0;
    mesh.indices.items = static_cast<int32_t*>(
        heapAllocateZeroed(static_cast<size_t>(indexCapacity), sizeof(int32_t)));
    mesh.vertices.count = 0;
    mesh.vertices.items = static_cast<Vertex*>(
        heapAllocateZeroed(static_cast<size_t>(vertexCapacity), sizeof(Vertex)));
    mesh.needsCompaction = false;
    return mesh;
}

void destroyMesh(Mesh& mesh) {
    arrayRelease(mesh.indices);
    arrayRelease(mesh.vertices);
}

// ---- pool -----------------------------------------------------------------------------------

void createMeshPool(MeshPool& pool) {
    for (Mesh& m : pool.meshes) createMesh(m, kScratchMeshCapacity, kScratchMeshCapacity);
    pool.taken = 0;
}

void destroyMeshPool(MeshPool& pool) {
    for (Mesh& m : pool.meshes) destroyMesh(m);
    pool.taken = 0;
}

void resetPool(MeshPool& pool) { pool.taken = 0; }

// Two takes in one build give different meshes because taken only rises until resetPool; at most
// kScratchMeshCount takes fit between two resets. A later build is handed the same storage again.
Mesh& takeScratchMesh(MeshPool& pool) {
    Mesh& m = pool.meshes[pool.taken++];
    return clearMesh(m);
}

// ---- array level ----------------------------------------------------------------------------

Mesh& clearMesh(Mesh& mesh) {
    mesh.indices.count = 0;
    mesh.vertices.count = 0;
    return mesh;
}

Mesh& appendVertex(Mesh& mesh, const Vertex& vertex) {
    arrayAppend(mesh.vertices, vertex);
    return mesh;
}

Mesh& appendIndex(Mesh& mesh, int32_t index) {
    arrayAppend(mesh.indices, index);
    return mesh;
}

// The old counts mark where the copies start. With 8 vertices in the destination, source index 3
// is written as 11. The destination's needsCompaction is left alone, even if the source's is set.
Mesh& appendMesh(Mesh& destination, const Mesh& source) {
    int32_t base = destination.vertices.count;
    Vertex* dv = destination.vertices.items + base;
    for (int32_t i = 0; i < source.vertices.count; ++i) dv[i] = source.vertices.items[i];
    destination.vertices.count += source.vertices.count;
    int32_t* di = destination.indices.items + destination.indices.count;
    for (int32_t i = 0; i < source.indices.count; ++i) di[i] = source.indices.items[i] + base;
    destination.indices.count += source.indices.count;
    return destination;
}

Mesh& appendTransformedMesh(Mesh& destination, const Mesh& source, const Mat4& matrix) {
    int32_t base = destination.vertices.count;
    Vertex* dv = destination.vertices.items + base;
    for (int32_t i = 0; i < source.vertices.count; ++i)
        dv[i] = transformVertex(source.vertices.items[i], matrix);
    destination.vertices.count += source.vertices.count;
    int32_t* di = destination.indices.items + destination.indices.count;
    for (int32_t i = 0; i < source.indices.count; ++i) di[i] = source.indices.items[i] + base;
    destination.indices.count += source.indices.count;
    return destination;
}

// ---- whole-mesh transforms ------------------------------------------------------------------

Vertex transformVertex(const Vertex& vertex, const Mat4& matrix) {
    // The normal goes through the same matrix as the position, so a non-uniform scale tilts it off
    // the surface; stretch parts before computeNormals, not after. The copy keeps texCoord and the
    // handedness w.
    Vertex r = vertex;
    r.position = transformPoint(matrix, vertex.position);
    r.normal = rotateVector(matrix, vertex.normal);
    Vec3 t = rotateVector(matrix, xyz(vertex.tangent));
    r.tangent = vec4(t, vertex.tangent.w);
    return r;
}

Mesh& scaleMesh(Mesh& mesh, float sx, float sy, float sz) {
    Vertex* v = mesh.vertices.items;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        v[i].position.x *= sx;
        v[i].position.y *= sy;
        v[i].position.z *= sz;
    }
    return mesh;
}

Mesh& scaleMesh(Mesh& mesh, float s) { return scaleMesh(mesh, s, s, s); }

Mesh& transformMesh(Mesh& mesh, const Mat4& matrix) {
    Vertex* v = mesh.vertices.items;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) v[i] = transformVertex(v[i], matrix);
    return mesh;
}

Mesh& applyRigidTransform(Mesh& mesh, const RigidTransform& transform) {
    Vertex* v = mesh.vertices.items;
    const Quat q = transform.rotation;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        v[i].position = rotate(q, v[i].position) + transform.translation;
        v[i].normal = rotate(q, v[i].normal);
        v[i].tangent = vec4(rotate(q, xyz(v[i].tangent)), v[i].tangent.w);
    }
    return mesh;
}

Mesh& rotateMesh(Mesh& mesh, float angle, float ax, float ay) {
    return applyRigidTransform(mesh, rigidFromAxisAngle(angle, ax, ay, 0.0f));
}

Mesh& translateMesh(Mesh& mesh, float x, float y, float z) {
    return applyRigidTransform(mesh, rigidFromTranslation({x, y, z}));
}

Mesh& translateMesh(Mesh& mesh, Vec3 offset) {
    return applyRigidTransform(mesh, rigidFromTranslation(offset));
}

// ---- shading attributes ---------------------------------------------------------------------

Mesh& computeNormals(Mesh& mesh) {
    Vertex* v = mesh.vertices.items;
    const int32_t* idx = mesh.indices.items;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) v[i].normal = {0.0f, 0.0f, 0.0f};
    for (int32_t k = 0; k + 3 < mesh.indices.count; k += 4) {
        int32_t q0 = idx[k], q1 = idx[k + 1], q2 = idx[k + 2], q3 = idx[k + 3];
        Vec3 p0 = v[q0].position, p1 = v[q1].position, p2 = v[q2].position, p3 = v[q3].position;
        // Twice the vector area; exact for non-planar quads too.
        Vec3 s = cross(p0, p1) + cross(p1, p2) + cross(p2, p3) + cross(p3, p0);
        // The sum is not normalised, so a large face weighs more at a shared corner. A unit square
        // in the xy plane gives (0, 0, 2), twice its area of 1. A corner index that appears twice
        // in a face receives s twice.
        v[q0].normal += s;
        v[q1].normal += s;
        v[q2].normal += s;
        v[q3].normal += s;
    }
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        float len = length(v[i].normal);
        // Vertices without faces, or whose faces cancel out, keep a zero normal instead of being
        // divided by zero.
        if (len > 0.0f) v[i].normal = v[i].normal / len;
    }
    return mesh;
}

Mesh& computeTangents(Mesh& mesh) {
    const int32_t n = mesh.vertices.count;
    Vertex* v = mesh.vertices.items;
    const int32_t* idx = mesh.indices.items;
    // One block holds both accumulators, tan1 in the first n entries and tan2 in the rest, so the
    // single heapFree(tan1) releases both.
    Vec3* tan1 = static_cast<Vec3*>(heapAllocateZeroed(static_cast<size_t>(n) * 2, sizeof(Vec3)));
    Vec3* tan2 = tan1 + n;
    // Vertices no face refers to keep whatever tangent they had.
    uint8_t* used = static_cast<uint8_t*>(heapAllocateZeroed(static_cast<size_t>(n), 1));
    for (int32_t k = 0; k + 3 < mesh.indices.count; k += 4) {
        const int32_t q[4] = {idx[k], idx[k + 1], idx[k + 2], idx[k + 3]};
        // Marked before the determinant test: a vertex whose faces are all skipped still gets a
        // tangent written, with xyz zero and w = 1.
        for (int32_t c : q) used[c] = 1;
        const Vertex& v0 = v[q[0]];
        const Vertex& v1 = v[q[1]];
        const Vertex& v2 = v[q[2]];
        const Vertex& v3 = v[q[3]];
        Vec3 e1 = v2.position - v0.position;
        float du1 = v2.texCoord.x - v0.texCoord.x, dv1 = v2.texCoord.y - v0.texCoord.y;
        Vec3 e2 = v3.position - v1.position;
        float du2 = v3.texCoord.x - v1.texCoord.x, dv2 = v3.texCoord.y - v1.texCoord.y;
        // Solves for the directions in which u and v grow, from the two diagonals. For a unit
        // square with u = x and v = y, e1 = (1, 1), e2 = (-1, 1) and det = 2, which gives s = (1,
        // 0) and t = (0, 1).
        float det = du1 * dv2 - du2 * dv1;
        // Exact test only: the 0.0001-wide slivers of faceted sweeps must keep their share.
        if (det == 0.0f) continue;
        float r = 1.0f / det;
        // A determinant too small to invert makes r infinite, and a NaN one passes the zero test
        // above; either would spoil the sums of all four corners.
        if (!std::isfinite(r)) continue;
        Vec3 s = (e1 * dv2 - e2 * dv1) * r;
        Vec3 t = (e2 * du1 - e1 * du2) * r;
        for (int32_t c : q) {
            tan1[c] += s;
            tan2[c] += t;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!used[i]) continue;
        Vec3 nrm = v[i].normal, a = tan1[i], b = tan2[i];
        // Removes the part of a that lies along the normal, which only works out for a unit
        // normal, hence computeNormals first.
        Vec3 t = a - nrm * dot(nrm, a);
        float len = length(t);
        if (len > 0.0f) t = t / len;
        float w = dot(cross(nrm, a), b) < 0.0f ? -1.0f : 1.0f;
        v[i].tangent = vec4(t, w);
    }
    heapFree(used);
    heapFree(tan1);
    return mesh;
}

// ---- finishing ------------------------------------------------------------------------------

MeshBounds computeBounds(const Mesh& mesh) {
    const Vertex* v = mesh.vertices.items;
    MeshBounds b = {v[0].position, v[0].position};
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        Vec3 p = v[i].position;
        if (p.x < b.minimum.x) b.minimum.x = p.x;
        if (p.y < b.minimum.y) b.minimum.y = p.y;
        if (p.z < b.minimum.z) b.minimum.z = p.z;
        if (p.x > b.maximum.x) b.maximum.x = p.x;
        if (p.y > b.maximum.y) b.maximum.y = p.y;
        if (p.z > b.maximum.z) b.maximum.z = p.z;
    }
    return b;
}

Mesh& removeQuad(Mesh& mesh, int32_t firstIndex) {
    int32_t* idx = mesh.indices.items;
    // Corners are taken from the end backwards, so the moved face keeps its corner order: with 12
    // indices and firstIndex 0, entries 11, 10, 9, 8 land in 3, 2, 1, 0. Removing the last face
    // copies it onto itself.
    for (int32_t n = 3; n >= 0; --n) {
        --mesh.indices.count;
        idx[firstIndex + n] = idx[mesh.indices.count];
    }
    mesh.needsCompaction = true;
    return mesh;
}

Mesh& removeQuadsBelow(Mesh& mesh) {
    const Vertex* v = mesh.vertices.items;
    // Backwards, so a face moved into slot k has been visited already.
    for (int32_t k = mesh.indices.count - 4; k >= 0; k -= 4) {
        const int32_t* q = mesh.indices.items + k;
        int32_t below = 0;
        for (int32_t c = 0; c < 4; ++c)
            if (v[q[c]].position.y + 0.5f < 0.0f) ++below;
        if (below == 4) removeQuad(mesh, k);
    }
    return mesh;
}

// With five vertices of which 0, 2 and 4 are referenced, the hole at 1 takes vertex 4 and map[4]
// becomes 1; the hole at 3 is then the last entry and is just dropped. Three vertices remain, and
// indices 0, 2, 4 become 0, 2, 1. Vertex order is therefore not preserved.
Mesh& compactVertices(Mesh& mesh) {
    int32_t n = mesh.vertices.count;
    int32_t* map = static_cast<int32_t*>(heapAllocate(static_cast<size_t>(n) * sizeof(int32_t)));
    for (int32_t i = 0; i < n; ++i) map[i] = -1;
    int32_t* idx = mesh.indices.items;
    for (int32_t k = 0; k < mesh.indices.count; ++k) map[idx[k]] = idx[k];
    Vertex* v = mesh.vertices.items;
    // Each hole takes the last referenced vertex. The moves depend only on which vertices are
    // referenced, so the index rewrites are collected in map and applied in one pass.
    for (int32_t j = 0; j < n; ++j) {
        if (map[j] != -1) continue;
        while (j < n - 1 && map[n - 1] == -1) --n;
        --n;
        if (j < n) {
            map[n] = j;
            v[j] = v[n];
        }
    }
    for (int32_t k = 0; k < mesh.indices.count; ++k) idx[k] = map[idx[k]];
    mesh.vertices.count = n;
    mesh.needsCompaction = false;
    heapFree(map);
    return mesh;
}

// ---- hand-off -------------------------------------------------------------------------------

int32_t vertexStride(VertexLayout layout) { return vertexFloatCount(layout) * 4; }

int32_t vertexFloatCount(VertexLayout layout) { return layout == VertexLayout::Full ? 12 : 8; }

void packVertices(const Mesh& mesh, VertexLayout layout, float* out) {
    const Vertex* v = mesh.vertices.items;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        const Vertex& x = v[i];
        *out++ = x.position.x;
        *out++ = x.position.y;
        *out++ = x.position.z;
        *out++ = x.normal.x;
        *out++ = x.normal.y;
        *out++ = x.normal.z;
        if (layout == VertexLayout::Full) {
            *out++ = x.tangent.x;
            *out++ = x.tangent.y;
            *out++ = x.tangent.z;
            *out++ = x.tangent.w;
        }
        *out++ = x.texCoord.x;
        *out++ = x.texCoord.y;
    }
}

// Both triangles share the diagonal q0 to q2 and keep the quad's winding. A face that repeats its
// last corner yields a second triangle without area.
void quadsToTriangles(const Mesh& mesh, int32_t* out) {
    const int32_t* idx = mesh.indices.items;
    for (int32_t k = 0; k + 3 < mesh.indices.count; k += 4) {
        int32_t q0 = idx[k], q1 = idx[k + 1], q2 = idx[k + 2], q3 = idx[k + 3];
        *out++ = q0;
        *out++ = q1;
        *out++ = q2;
        *out++ = q2;
        *out++ = q3;
        *out++ = q0;
    }
}

PackedMesh buildPackedMesh(MeshBuilder builder, MeshPool& pool, VertexLayout layout) {
    Mesh output;
    createMesh(output, kOutputMeshCapacity, kOutputMeshCapacity);
    resetPool(pool);
    builder(output, pool);
    PackedMesh packed = {};
    // computeBounds reads vertex 0, so an empty result keeps zero bounds. This runs before
    // compaction, so unreferenced vertices still count towards the box.
    if (output.vertices.count > 0) packed.bounds = computeBounds(output);
    if (output.needsCompaction) compactVertices(output);
    packed.vertexCount = output.vertices.count;
    packed.vertices = static_cast<float*>(heapAllocate(
        static_cast<size_t>(output.vertices.count) * sizeof(float) * vertexFloatCount(layout)));
    packVertices(output, layout, packed.vertices);
    packed.elementCount = faceCount(output) * 6;
    packed.indices = static_cast<int32_t*>(
        heapAllocate(static_cast<size_t>(packed.elementCount) * sizeof(int32_t)));
    quadsToTriangles(output, packed.indices);
    destroyMesh(output);
    return packed;
}

// Clearing the pointers makes a second call do nothing; the counts stay as they were.
void destroyPackedMesh(PackedMesh& packed) {
    if (packed.vertices) heapFree(packed.vertices);
    if (packed.indices) heapFree(packed.indices);
    packed.vertices = nullptr;
    packed.indices = nullptr;
}
