// The implicit-surface polygoniser and its edge-vertex cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/implicit.h"

namespace {

class Polygonise : public ::testing::Test {
protected:
    void SetUp() override {
        createMesh(mesh, kScratchMeshCapacity, kScratchMeshCapacity);
        mesh.needsCompaction = false;
    }
    void TearDown() override { destroyMesh(mesh); }
    Mesh mesh;
};

float positive(float, float, float) { return 1.0f; }
float negative(float, float, float) { return -1.0f; }
float zeroEverywhere(float, float, float) { return 0.0f; }
float plane(float, float y, float) { return y - 0.51f; }
float gridPlane(float, float y, float) { return y - implicitGridY(18); }
// Off the grid's symmetry, so no corner lands exactly on the surface.
const Vec3 kBallCentre = {0.013f, 0.6117f, -0.0071f};
float ball(float x, float y, float z) { return length(Vec3{x, y, z} - kBallCentre) - 0.3f; }

TEST_F(Polygonise, OneSidedFunctionsEmitNothing) {
    for (ImplicitFunction f : {positive, negative, zeroEverywhere}) {
        clearMesh(mesh);
        polygoniseImplicit(f, mesh);
        EXPECT_EQ(mesh.vertices.count, 0);
        EXPECT_EQ(mesh.indices.count, 0);
    }
}

// No two vertices at one position: each crossed edge got exactly one vertex.
void expectNoDuplicates(const Mesh& m) {
    std::vector<Vec3> seen;
    for (int32_t i = 0; i < m.vertices.count; ++i) seen.push_back(m.vertices.items[i].position);
    std::sort(seen.begin(), seen.end(), [](Vec3 a, Vec3 b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    });
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_FALSE(seen[i].x == seen[i - 1].x && seen[i].y == seen[i - 1].y &&
                     seen[i].z == seen[i - 1].z)
            << "duplicate vertex at " << seen[i].x << " " << seen[i].y << " " << seen[i].z;
}

TEST_F(Polygonise, PlaneGivesOneSharedSheet) {
    polygoniseImplicit(plane, mesh);
    ASSERT_GT(mesh.indices.count, 0);
    for (int32_t i = 0; i < mesh.vertices.count; ++i)
        EXPECT_NEAR(mesh.vertices.items[i].position.y, 0.51f, 1e-5f);
    expectNoDuplicates(mesh);
    // The sheet covers the grid's x-z extent.
    const MeshBounds b = computeBounds(mesh);
    EXPECT_FLOAT_EQ(b.minimum.x, -0.5f);
    EXPECT_FLOAT_EQ(b.maximum.x, 0.5f);
    EXPECT_FLOAT_EQ(b.minimum.z, -0.5f);
    EXPECT_FLOAT_EQ(b.maximum.z, 0.5f);
    // Shared vertices and consistent winding: every smoothed normal is the same unit +-y.
    computeNormals(mesh);
    const float sign = mesh.vertices.items[0].normal.y > 0.0f ? 1.0f : -1.0f;
    for (int32_t i = 0; i < mesh.vertices.count; ++i)
        ASSERT_NEAR(mesh.vertices.items[i].normal.y, sign, 1e-5f);
}

TEST_F(Polygonise, ZeroCornersShareOneVertex) {
    // The plane through the grid layer j = 18: every corner of that layer has value 0, so all
    // faces meeting at a corner use one vertex there and no other vertices exist.
    polygoniseImplicit(gridPlane, mesh);
    ASSERT_GT(mesh.indices.count, 0);
    EXPECT_EQ(mesh.vertices.count, (kImplicitCellsX + 1) * (kImplicitCellsZ + 1));
    expectNoDuplicates(mesh);
    for (int32_t i = 0; i < mesh.vertices.count; ++i)
        EXPECT_EQ(mesh.vertices.items[i].position.y, implicitGridY(18));
}

TEST_F(Polygonise, ClosedSurfaceIsWatertightAndRepeatable) {
    polygoniseImplicit(ball, mesh);
    ASSERT_GT(mesh.indices.count, 0);
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        const Vec3 p = mesh.vertices.items[i].position;
        EXPECT_NEAR(length(p - kBallCentre), 0.3f, 0.01f);
    }
    expectNoDuplicates(mesh);
    // Quads with a repeated last corner are triangles; every triangle edge of a closed surface
    // is shared by exactly two triangles.
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (int32_t k = 0; k < mesh.indices.count; k += 4) {
        const int32_t* q = mesh.indices.items + k;
        const int32_t corners = q[2] == q[3] ? 3 : 4;
        for (int32_t c = 0; c < corners; ++c) {
            int32_t a = q[c], b = q[(c + 1) % corners];
            edges.push_back({std::min(a, b), std::max(a, b)});
        }
    }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j] == edges[i]) ++j;
        ASSERT_EQ(j - i, 2u) << "edge " << edges[i].first << "-" << edges[i].second;
        i = j;
    }
    // Outside positive: every face winds to face away from the centre. Slivers near corners
    // (vector area ~1e-8) carry no orientation worth checking.
    for (int32_t k = 0; k < mesh.indices.count; k += 4) {
        Vec3 p[4];
        for (int32_t c = 0; c < 4; ++c) p[c] = mesh.vertices.items[mesh.indices.items[k + c]].position;
        const Vec3 area = cross(p[0], p[1]) + cross(p[1], p[2]) + cross(p[2], p[3]) + cross(p[3], p[0]);
        if (length(area) < 1e-6f) continue;
        EXPECT_GT(dot(area, (p[0] + p[1] + p[2] + p[3]) * 0.25f - kBallCentre), 0.0f) << "face " << k / 4;
    }

    Mesh again;
    createMesh(again, kScratchMeshCapacity, kScratchMeshCapacity);
    polygoniseImplicit(ball, again);
    ASSERT_EQ(again.vertices.count, mesh.vertices.count);
    ASSERT_EQ(again.indices.count, mesh.indices.count);
    EXPECT_EQ(std::memcmp(again.indices.items, mesh.indices.items,
                          size_t(mesh.indices.count) * sizeof(int32_t)), 0);
    destroyMesh(again);
}

TEST(EdgeVertexCache, StoresAndFindsKeys) {
    EdgeVertexCache cache;
    createEdgeVertexCache(cache);
    const EdgeVertexKey a = {{1, 2, 3, 1, 2, 4}};
    const EdgeVertexKey b = {{1, 2, 3, 2, 2, 3}};
    EXPECT_EQ(lookupEdgeVertex(cache, a), -1);
    EXPECT_TRUE(insertEdgeVertex(cache, a, 7));
    EXPECT_EQ(lookupEdgeVertex(cache, a), 7);
    EXPECT_EQ(lookupEdgeVertex(cache, b), -1);
    EXPECT_TRUE(insertEdgeVertex(cache, b, 9));
    EXPECT_EQ(lookupEdgeVertex(cache, b), 9);
    EXPECT_EQ(lookupEdgeVertex(cache, a), 7);
    destroyEdgeVertexCache(cache);
}

TEST(FigureDistance, InsideTheLimbsOutsideAway) {
    // Points 16 (torso, radius 0.15) and 18 (head): inside; the grid's corners: outside.
    EXPECT_LT(figureDistance(0.0f, 0.65f, -0.26f), -0.1f);
    EXPECT_LT(figureDistance(0.0f, 1.26f, -0.28f), 0.0f);
    EXPECT_GT(figureDistance(0.5f, 1.4f, 0.5f), 0.2f);
    EXPECT_GT(figureDistance(-0.5f, -0.1f, -0.5f), 0.2f);
}

}  // namespace
