/*
 * Edits quad meshes in place; four consecutive indices make one face, and a face is named by the
 * position of its first index. extrudeQuad adds walls of no height, and transformQuad, pivoting on
 * quadCentre, then pulls them out. subdivide and unweldVertices rebuild the vertex list, so they
 * read from heap copies of the old one and free them before returning. The order of calls matters:
 * subdivide leaves zero normals, while boxMapTexCoords picks its projection by them.
 */
#include "mesh/operators.h"

#include <cmath>

#include "core/memory.h"

// The old vertices stay behind as the foot of the walls and their copies carry the lifted face.
// Since the face keeps its slot, firstIndex still names the top afterwards and can be moved or
// extruded again.
Mesh& extrudeQuad(Mesh& mesh, int32_t firstIndex) {
    const int32_t n = mesh.vertices.count;
    int32_t q[4];
    for (int32_t i = 0; i < 4; ++i) q[i] = mesh.indices.items[firstIndex + i];
    for (int32_t i = 0; i < 4; ++i) appendVertex(mesh, mesh.vertices.items[q[i]]);
    for (int32_t i = 0; i < 4; ++i) {
        // A wall runs along an old edge and back along its copy. With n = 8 and i = 3, next wraps
        // to 0 and the wall is q[3], q[0], 8, 11.
        const int32_t next = (i + 1) % 4;
        appendIndex(mesh, q[i]);
        appendIndex(mesh, q[next]);
        appendIndex(mesh, n + next);
        appendIndex(mesh, n + i);
    }
    for (int32_t i = 0; i < 4; ++i) mesh.indices.items[firstIndex + i] = n + i;
    return mesh;
}

Vec3 quadCentre(const Mesh& mesh, int32_t firstIndex) {
    const int32_t* q = mesh.indices.items + firstIndex;
    const Vertex* v = mesh.vertices.items;
    Vec3 sum = v[q[0]].position + v[q[1]].position + v[q[2]].position + v[q[3]].position;
    return sum * 0.25f;
}

// Moves the vertices themselves, so other faces that share a corner stretch with it; this is what
// gives the walls from extrudeQuad their height.
Mesh& transformQuad(Mesh& mesh, int32_t firstIndex, const Mat4& a) {
    // The centre is taken once, before any corner moves.
    const Vec3 m = quadCentre(mesh, firstIndex);
    const Mat4 about = mat4Translation(m.x, m.y, m.z) * a * mat4Translation(-m.x, -m.y, -m.z);
    Vertex* v = mesh.vertices.items;
    for (int32_t i = 0; i < 4; ++i) {
        Vertex& corner = v[mesh.indices.items[firstIndex + i]];
        corner = transformVertex(corner, about);
    }
    return mesh;
}

Mesh& unweldVertices(Mesh& mesh) {
    const int32_t count = mesh.vertices.count;
    // Appending from count 0 overwrites the old vertices, hence the copy. Shared vertices are
    // duplicated and unused ones dropped: a cube with 8 vertices and 24 indices ends with 24 of
    // each.
    Vertex* copy = static_cast<Vertex*>(heapAllocate(static_cast<size_t>(count) * sizeof(Vertex)));
    memoryCopy(copy, mesh.vertices.items, static_cast<size_t>(count) * sizeof(Vertex));
    mesh.vertices.count = 0;
    int32_t* idx = mesh.indices.items;
    for (int32_t i = 0; i < mesh.indices.count; ++i) {
        appendVertex(mesh, copy[idx[i]]);
        idx[i] = i;
    }
    heapFree(copy);
    return mesh;
}

namespace {

struct SubdivideEdge {
    // Ordering the pair lets both neighbouring faces find one edge: 3-7 and 7-3 give 7 * 65536 + 3
    // = 458755. Keys stay distinct while the smaller index is below 65536.
    int64_t key;  // larger corner index * 65536 + smaller
    int32_t faces;
};

}  // namespace

Mesh& subdivide(Mesh& mesh) {
    const int32_t faces = faceCount(mesh);
    const int32_t inVertices = mesh.vertices.count;
    const int32_t inIndices = mesh.indices.count;

    Vertex* srcV = static_cast<Vertex*>(
        heapAllocate(static_cast<size_t>(inVertices) * sizeof(Vertex)));
    int32_t* srcI = static_cast<int32_t*>(
        heapAllocate(static_cast<size_t>(inIndices) * sizeof(int32_t)));
    memoryCopy(srcV, mesh.vertices.items, static_cast<size_t>(inVertices) * sizeof(Vertex));
    memoryCopy(srcI, mesh.indices.items, static_cast<size_t>(inIndices) * sizeof(int32_t));
    clearMesh(mesh);

    // The tables hold the stated limits, or as much as a larger input needs (every corner of
    // every face can start a new edge), so an input over the limits cannot overrun them.
    const int32_t edgeCapacity = inIndices > kSubdivideMaxEdges ? inIndices : kSubdivideMaxEdges;
    const int32_t valenceCapacity =
        inVertices > kSubdivideMaxVertices ? inVertices : kSubdivideMaxVertices;
    SubdivideEdge* edges = static_cast<SubdivideEdge*>(
        heapAllocateZeroed(static_cast<size_t>(edgeCapacity), sizeof(SubdivideEdge)));
    int32_t* valence = static_cast<int32_t*>(
        heapAllocateZeroed(static_cast<size_t>(valenceCapacity), sizeof(int32_t)));
    int32_t edgeCount = 0;

    // Face points 0..F-1, vertex points F..F+V-1, edge points F+V.. in order of first appearance.
    const int32_t vertexBase = faces;
    // For a cube (6 faces, 8 vertices, 12 edges) vertex points start at 6 and edge points at 14,
    // 26 points in all.
    const int32_t edgeBase = faces + inVertices;
    int32_t zeroed = edgeBase > kSubdivideMaxVertices ? edgeBase : kSubdivideMaxVertices;
    Vertex* out = mesh.vertices.items;
    // Points are built up with +=, so they must start at zero. They go straight into the mesh's
    // vertex storage, which needs the room beforehand; the count is set only at the end.
    memoryFill(out, 0, static_cast<size_t>(zeroed) * sizeof(Vertex));

    for (int32_t f = 0; f < faces; ++f) {
        const int32_t* q = srcI + 4 * f;
        int32_t e[4];
        for (int32_t p = 0; p < 4; ++p) {
            const int32_t l0 = q[p], l1 = q[(p + 1) % 4], l2 = q[(p + 2) % 4], l3 = q[(p + 3) % 4];
            const int64_t hi = l0 > l1 ? l0 : l1, lo = l0 > l1 ? l1 : l0;
            const int64_t key = hi * 65536 + lo;
            int32_t found = -1;
            for (int32_t k = 0; k < edgeCount; ++k) {
                if (edges[k].key == key) {
                    found = k;
                    break;
                }
            }
            if (found < 0) {
                found = edgeCount++;
                edges[found] = {key, 1};
                if (edgeBase + found >= zeroed) out[edgeBase + found] = Vertex{};
            } else {
                ++edges[found].faces;
            }
            e[p] = found;
            ++valence[l0];
            const Vec3 p0 = srcV[l0].position, p1 = srcV[l1].position;
            const Vec3 p2 = srcV[l2].position, p3 = srcV[l3].position;
            out[f].position += p0 * 0.25f;
            // One face adds weights 9 + 3 + 1 + 3 = 16 to a vertex point and 3 + 3 + 1 + 1 = 8 to
            // an edge point. The final loops divide by 16 or 8 times the number of contributions,
            // so weights sum to 1 on open borders too.
            out[vertexBase + l0].position += p0 * 9.0f + p1 * 3.0f + p2 + p3 * 3.0f;
            out[edgeBase + found].position += p0 * 3.0f + p1 * 3.0f + p2 + p3;
        }
        for (int32_t j = 0; j < 4; ++j) {
            // Face point, incoming edge, corner, outgoing edge: this order keeps the winding of
            // the parent face.
            appendIndex(mesh, f);
            appendIndex(mesh, edgeBase + e[(j + 3) % 4]);
            appendIndex(mesh, vertexBase + q[j]);
            appendIndex(mesh, edgeBase + e[j]);
        }
    }

    for (int32_t v = 0; v < inVertices; ++v) {
        // A vertex no face uses has nothing to average; it stays at the origin, unreferenced.
        if (valence[v] > 0) out[vertexBase + v].position *= 0.0625f / static_cast<float>(valence[v]);
    }
    for (int32_t k = 0; k < edgeCount; ++k)
        out[edgeBase + k].position *= 0.125f / static_cast<float>(edges[k].faces);
    mesh.vertices.count = edgeBase + edgeCount;

    heapFree(valence);
    heapFree(edges);
    heapFree(srcI);
    heapFree(srcV);
    return mesh;
}

// Draws x, y, z per vertex, so results depend on vertex order. Vertices that share a position but
// not an index drift apart, so displacing after unweldVertices opens cracks.
Mesh& displaceRandomly(Mesh& mesh, Rng& rng, float amount) {
    Vertex* v = mesh.vertices.items;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        v[i].position.x += amount * (2.0f * rngUnit(rng) - 1.0f);
        v[i].position.y += amount * (2.0f * rngUnit(rng) - 1.0f);
        v[i].position.z += amount * (2.0f * rngUnit(rng) - 1.0f);
    }
    return mesh;
}

Mesh& boxMapTexCoords(Mesh& mesh, float scale) {
    Vertex* v = mesh.vertices.items;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        const Vec3 p = v[i].position, n = v[i].normal;
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        // A zero normal passes this test as a tie and is projected along x. The sign choices flip
        // one coordinate between opposite sides, so neither shows the texture mirrored.
        if (ax >= ay && ax >= az) {
            v[i].texCoord = {n.x > 0.0f ? -p.z * scale : p.z * scale, p.y * scale};
        } else if (ay >= az) {
            v[i].texCoord = {p.x * scale, n.y > 0.0f ? -p.z * scale : p.z * scale};
        } else {
            v[i].texCoord = {n.z > 0.0f ? p.x * scale : -p.x * scale, p.y * scale};
        }
    }
    return mesh;
}
