// Quad meshes: the vertex record, the mesh, the pool of scratch meshes builders work in, the
// whole-mesh operations and the finishing steps that run before a mesh goes to the GPU.
//
// Every face is a quad: four consecutive indices, corners counter-clockwise seen from the side
// the normal points to. Appends never grow or check storage; each owner stays within the
// capacity it created the mesh with.
#pragma once

#include <cstdint>

#include "core/array.h"
#include "core/math.h"

// 48 bytes, twelve floats; uploaded as is in the full layout.
struct Vertex {
    Vec3 position;
    Vec3 normal;   // unit after computeNormals, zero before
    Vec4 tangent;  // xyz along increasing u, w the handedness (+1 or -1)
    Vec2 texCoord;
};
static_assert(sizeof(Vertex) == 48, "Vertex is packed into the GPU layout as is");

struct Mesh {
    Array<int32_t> indices;  // four per face; face k at 4k .. 4k+3
    Array<Vertex> vertices;
    bool needsCompaction;    // set by removeQuad, cleared by compactVertices
};

constexpr int32_t kScratchMeshCapacity = 262144;  // indices and vertices of a pool mesh
constexpr int32_t kOutputMeshCapacity = 2097152;  // indices and vertices of one object build
constexpr int32_t kScratchMeshCount = 32;

// Storage is a zero-filled allocation the OS commits only where it is written, so the large
// reservations cost address space, not resident memory.
Mesh& createMesh(Mesh& mesh, int32_t indexCapacity, int32_t vertexCapacity);
void destroyMesh(Mesh& mesh);

inline int32_t faceCount(const Mesh& mesh) { return mesh.indices.count / 4; }

// ---- pool -----------------------------------------------------------------------------------

struct MeshPool {
    // Counted before the meshes, so that a builder taking one too many runs off the end of the
    // pool (visible to the sanitizer) instead of clearing this count, and the count still shows
    // how many were taken.
    int32_t taken;  // handed out in the current build
    Mesh meshes[kScratchMeshCount];
};

// Allocates every scratch mesh at full capacity; done once, kept until exit.
void createMeshPool(MeshPool& pool);
void destroyMeshPool(MeshPool& pool);
void resetPool(MeshPool& pool);
// The next scratch mesh with both counts 0 (needsCompaction left as it was).
Mesh& takeScratchMesh(MeshPool& pool);

// Fills the output mesh (empty, needsCompaction false) with one finished object.
using MeshBuilder = void (*)(Mesh& output, MeshPool& pool);

// ---- array level ----------------------------------------------------------------------------

Mesh& clearMesh(Mesh& mesh);
Mesh& appendVertex(Mesh& mesh, const Vertex& vertex);
Mesh& appendIndex(Mesh& mesh, int32_t index);
// Source vertices unchanged (unused ones too), then source indices plus the destination's vertex
// count from before the call.
Mesh& appendMesh(Mesh& destination, const Mesh& source);
// As appendMesh, each copied vertex through transformVertex.
Mesh& appendTransformedMesh(Mesh& destination, const Mesh& source, const Mat4& matrix);

// ---- whole-mesh transforms ------------------------------------------------------------------

// position = M (position, 1); normal and tangent.xyz by the upper 3x3; nothing renormalised.
Vertex transformVertex(const Vertex& vertex, const Mat4& matrix);

Mesh& scaleMesh(Mesh& mesh, float sx, float sy, float sz);  // positions only
Mesh& scaleMesh(Mesh& mesh, float s);
Mesh& transformMesh(Mesh& mesh, const Mat4& matrix);
// Position rotated and translated; normal and tangent.xyz rotated; tangent.w, texCoord kept.
Mesh& applyRigidTransform(Mesh& mesh, const RigidTransform& transform);
// Rotation about (ax, ay, 0), the axis taken as given (callers pass unit axes).
Mesh& rotateMesh(Mesh& mesh, float angle, float ax, float ay);
Mesh& translateMesh(Mesh& mesh, float x, float y, float z);
Mesh& translateMesh(Mesh& mesh, Vec3 offset);

// Each vertex replaced by function(copy of the vertex); function: Vertex(Vertex).
template <class Function>
Mesh& mapVertices(Mesh& mesh, Function&& function) {
    Vertex* v = mesh.vertices.items;
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        Vertex copy = v[i];
        v[i] = function(copy);
    }
    return mesh;
}

// ---- shading attributes and finishing -------------------------------------------------------

// Smooth area-weighted normals from the position cross products of each face.
Mesh& computeNormals(Mesh& mesh);
// Tangents from the two diagonals of each face; needs normals and texture coordinates. A face
// whose texture coordinates enclose no area (determinant exactly 0, or a reciprocal that is not
// finite) adds nothing. Vertices no face refers to keep their tangent.
Mesh& computeTangents(Mesh& mesh);

struct MeshBounds {
    Vec3 minimum;
    Vec3 maximum;
};
// The mesh must hold at least one vertex.
MeshBounds computeBounds(const Mesh& mesh);

// The last face moves into the slot at firstIndex; vertices stay (needsCompaction set).
Mesh& removeQuad(Mesh& mesh, int32_t firstIndex);
// Removes the faces whose four corners all have y + 0.5 < 0.
Mesh& removeQuadsBelow(Mesh& mesh);
// Drops unreferenced vertices, filling holes from the end; clears needsCompaction.
Mesh& compactVertices(Mesh& mesh);

// ---- hand-off to the GPU layer --------------------------------------------------------------

enum class VertexLayout : int32_t {
    Full,     // 48 bytes: D_ position (3), C_ normal (3), E_ tangent (4), F_ texCoord (2)
    Compact,  // 32 bytes: D_ position (3), C_ normal (3), F_ texCoord (2)
};

int32_t vertexStride(VertexLayout layout);       // bytes per packed vertex
int32_t vertexFloatCount(VertexLayout layout);   // floats per packed vertex (12 or 8)
// Writes vertexFloatCount(layout) floats per vertex of the mesh into out.
void packVertices(const Mesh& mesh, VertexLayout layout, float* out);
// Each quad (q0, q1, q2, q3) becomes (q0, q1, q2), (q2, q3, q0): out holds indices.count / 4 * 6.
void quadsToTriangles(const Mesh& mesh, int32_t* out);

// One object made ready for upload: what the loader hands to the GPU layer.
struct PackedMesh {
    float* vertices;       // vertexCount * vertexFloatCount(layout) floats
    int32_t vertexCount;
    int32_t* indices;      // triangle list
    int32_t elementCount;  // faces * 6
    MeshBounds bounds;
};

// Runs the whole finishing sequence for one slot: output mesh at kOutputMeshCapacity, resetPool,
// the builder, bounds, compaction when flagged, packing and triangulation; the output mesh is
// released before returning.
PackedMesh buildPackedMesh(MeshBuilder builder, MeshPool& pool, VertexLayout layout);
void destroyPackedMesh(PackedMesh& packed);
