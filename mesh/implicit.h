// Implicit-surface polygoniser: samples a signed function on a fixed grid, splits each cell into
// six tetrahedra and emits one quad per crossed tetrahedron (a triangle repeats its last corner).
#pragma once
#include <cstdint>
#include "core/math.h"
#include "mesh/mesh.h"

// Values > 0 are one side of the surface, values <= 0 the other.
using ImplicitFunction = float (*)(float x, float y, float z);

struct GridCorner {
    int32_t ix, iy, iz;   // grid indices
    float x, y, z;        // position
    float value;          // function value there
};

// Open-addressed table of edge vertices, keyed by the grid indices of the edge's two ends.
constexpr int32_t kEdgeVertexCacheSlots = 269999;
constexpr int32_t kEdgeVertexCacheProbes = 6;

struct EdgeVertexKey {
    int32_t k[6];
};

struct EdgeVertexSlot {
    EdgeVertexKey key;
    uint8_t empty;    // 1 at creation
    uint8_t deleted;  // 0 at creation
};

struct EdgeVertexCache {
    EdgeVertexSlot* slots;     // kEdgeVertexCacheSlots entries
    int32_t* vertexIndices;    // parallel to slots
};

void createEdgeVertexCache(EdgeVertexCache& cache);
void destroyEdgeVertexCache(EdgeVertexCache& cache);
// Returns the stored vertex index, or -1 when the key is absent.
int32_t lookupEdgeVertex(const EdgeVertexCache& cache, const EdgeVertexKey& key);
// Returns false when all probes found occupied slots (the key is then not stored).
bool insertEdgeVertex(EdgeVertexCache& cache, const EdgeVertexKey& key, int32_t vertexIndex);

// Grid of the only use: x in [-0.5, 0.5] over 30 cells, y in [-0.1, 1.4] over 45, z in
// [-0.5, 0.5] over 25.
constexpr int32_t kImplicitCellsX = 30;
constexpr int32_t kImplicitCellsY = 45;
constexpr int32_t kImplicitCellsZ = 25;
float implicitGridX(int32_t k);
float implicitGridY(int32_t j);
float implicitGridZ(int32_t i);

// Appends the surface (positions only) and its quads to the mesh.
Mesh& polygoniseImplicit(ImplicitFunction function, Mesh& mesh);

// Distance function of the figure of mesh slot 30 (outside positive).
float figureDistance(float x, float y, float z);
