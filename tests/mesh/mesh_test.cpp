// Mesh model: pool, appends, transforms, normals, tangents, face removal, compaction, hand-off.
#include <cmath>
#include <vector>

#include "mesh/mesh.h"
#include "mesh_test_util.h"

namespace {

using MeshModel = MeshFixture;

// ---- normals --------------------------------------------------------------------------------

struct QuadNormalCase {
    const char* name;
    // Corner k is appended as vertex k, so the order written here is the winding that the quad 0,
    // 1, 2, 3 will have.
    Vec3 corners[4];
    Vec3 normal;
};

// The normal follows the right-hand rule over consecutive edges. In the first case the edge
// (1,0,0) crossed with the next edge (0,0,1) gives (0,-1,0); listing the corners backwards flips
// the sign.
TEST_F(MeshModel, UnitQuadNormalFollowsTheWinding) {
    const QuadNormalCase cases[] = {
        {"listed (0,0,0) (1,0,0) (1,0,1) (0,0,1)",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
         {0, -1, 0}},
        {"opposite order",
         {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}},
         {0, 1, 0}},
        {"off the origin, tilted", {{2, 3, 4}, {3, 3, 4}, {3, 4, 4}, {2, 4, 4}}, {0, 0, 1}},
    };
    for (const QuadNormalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The quad below uses the fixed indices 0 to 3, so the mesh has to be empty first.
        // Otherwise it would refer to the vertices of the previous case.
        clearMesh(mesh);
        for (Vec3 p : c.corners) appendVertex(mesh, vertexAt(p));
        appendQuad(mesh, 0, 1, 2, 3);
        computeNormals(mesh);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(near3(mesh.vertices.items[i].normal, c.normal));
    }
}

// Vertices 0 and 1 lie on both faces and the others on one. The shared ones must receive the sum
// of the face normals scaled by area, and the rest must stay free of the neighbour's direction.
TEST_F(MeshModel, SharedVertexNormalIsAreaWeighted) {
    // Face A (area 1, facing +y) and face B (area 2, facing +x) fold along the z axis edge.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0}, Vec3{0, 2, 0},
                   Vec3{0, 2, 1}})
        appendVertex(mesh, vertexAt(p));
    appendQuad(mesh, 0, 1, 2, 3);  // A
    // The common edge runs 1 to 0 here but 0 to 1 in A, which keeps the two windings consistent.
    // Its edges (0,0,-1) and (0,2,0) have the cross product (2,0,0), whose length is the area 2.
    appendQuad(mesh, 1, 0, 4, 5);  // B
    computeNormals(mesh);
    // The weighted sum is 1 * (0,1,0) + 2 * (1,0,0) = (2,1,0). Without weights it would be
    // (1,1,0), which the tolerance of 1e-5 tells apart.
    const Vec3 shared = normalize(Vec3{2, 1, 0});  // 2:1 towards the larger face
    EXPECT_TRUE(near3(mesh.vertices.items[0].normal, shared));
    EXPECT_TRUE(near3(mesh.vertices.items[1].normal, shared));
    EXPECT_TRUE(near3(mesh.vertices.items[2].normal, {0, 1, 0}));
    EXPECT_TRUE(near3(mesh.vertices.items[4].normal, {1, 0, 0}));
}

// A vertex that no face refers to is treated differently by the two passes: computeNormals
// overwrites its normal with zero, while computeTangents leaves the stored tangent as it was.
TEST_F(MeshModel, UnusedVertexKeepsZeroNormalAndItsTangent) {
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0}})
        appendVertex(mesh, vertexAt(p, {p.x, p.z}));
    Vertex loose = vertexAt({5, 5, 5}, {1, 1});
    // Both starting values are non-zero, so a pass that writes the vertex can be told from one
    // that skips it.
    loose.normal = {0.6f, 0.8f, 0};
    loose.tangent = {0.25f, 0.5f, 0.75f, -1.0f};
    appendVertex(mesh, loose);
    appendQuad(mesh, 0, 1, 2, 3);
    computeNormals(mesh);
    computeTangents(mesh);
    const Vertex& v = mesh.vertices.items[4];
    // Tolerance 0 asks for an exact zero. Normalising the empty sum would give NaN, which fails
    // the comparison too.
    EXPECT_TRUE(near3(v.normal, {0, 0, 0}, 0.0f));
    EXPECT_EQ(v.tangent.x, 0.25f);
    EXPECT_EQ(v.tangent.y, 0.5f);
    EXPECT_EQ(v.tangent.z, 0.75f);
    EXPECT_EQ(v.tangent.w, -1.0f);
}

// ---- tangents -------------------------------------------------------------------------------

struct TangentCase {
    const char* name;
    float vSign;  // texCoord = (x, vSign * z)
    // Expected handedness, the sign of (n x a) . b, where a points along increasing u and b along
    // increasing v.
    float w;
};

// The face normal n is (0,1,0) and a is (1,0,0), so n x a is (0,0,-1). With v = z, b is (0,0,1)
// and the sign is -1; with v = -z, b turns round and the sign is +1. The tangent itself is the
// same in both cases.
TEST_F(MeshModel, TangentAndHandednessFromTexCoords) {
    const TangentCase cases[] = {
        {"texCoord (x, z): (n x a) . b < 0", 1.0f, -1.0f},
        {"texCoord (x, -z): mirrored", -1.0f, 1.0f},
    };
    for (const TangentCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearMesh(mesh);
        for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0}})
            appendVertex(mesh, vertexAt(p, {p.x, c.vSign * p.z}));
        appendQuad(mesh, 0, 1, 2, 3);
        // Normals have to come first: vertexAt leaves them zero, and both the orthogonalisation
        // and the handedness of the tangent depend on them.
        computeNormals(mesh);
        computeTangents(mesh);
        for (int i = 0; i < 4; ++i) {
            const Vertex& v = mesh.vertices.items[i];
            EXPECT_TRUE(near3(v.normal, {0, 1, 0}));
            EXPECT_TRUE(near3(xyz(v.tangent), {1, 0, 0}));
            // Handedness is a pure sign, so it is compared exactly, unlike the directions above.
            EXPECT_EQ(v.tangent.w, c.w);
        }
    }
}

// With texCoord (x, z) the face is the surface (u, u, v), so its u direction is (1,1,0) and its
// normal is (-1,1,0) / sqrt 2. The raw direction has length sqrt 2, which is why unit length is
// checked separately from the right angle.
TEST_F(MeshModel, TangentIsOrthogonalisedAgainstTheNormal) {
    // u runs along x but the face tilts up: the tangent must lie in the face.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 1, 1}, Vec3{1, 1, 0}})
        appendVertex(mesh, vertexAt(p, {p.x, p.z}));
    appendQuad(mesh, 0, 1, 2, 3);
    computeNormals(mesh);
    computeTangents(mesh);
    const Vertex& v = mesh.vertices.items[0];
    EXPECT_NEAR(dot(v.normal, xyz(v.tangent)), 0.0f, 1e-6f);
    EXPECT_NEAR(length(xyz(v.tangent)), 1.0f, 1e-6f);
    EXPECT_TRUE(near3(xyz(v.tangent), normalize(Vec3{1, 1, 0})));
}

// Faces whose texture coordinates enclose no area contribute nothing, so neither they nor
// their neighbours get undefined tangents.
TEST_F(MeshModel, TangentsSkipFacesWithoutTexCoordArea) {
    // Good face 0..3 at x in [0, 1] with texCoord (x, z).
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0}})
        appendVertex(mesh, vertexAt(p, {p.x, p.z}));
    // This face alone gives the tangent (1,0,0) with handedness -1, the values that vertices 0 to
    // 3 must still have once the degenerate faces are added.
    appendQuad(mesh, 0, 1, 2, 3);
    // Determinant exactly 0: face 1, 0, 5, 4 shares the edge x = 0 and repeats its
    // coordinates across both diagonals.
    appendVertex(mesh, vertexAt({-1, 0, 1}, {0, 0}));
    appendVertex(mesh, vertexAt({-1, 0, 0}, {0, 1}));
    // The order 1, 0, 5, 4 makes this face point to +y like the good one. The normals at the
    // shared vertices 0 and 1 therefore stay (0,1,0), and a wrong tangent there can come only from
    // the texture coordinates.
    appendQuad(mesh, 1, 0, 5, 4);
    // Determinant 1e-40 (subnormal): its reciprocal overflows to infinity.
    for (Vec3 p : {Vec3{0, 0, 5}, Vec3{0, 0, 6}, Vec3{1, 0, 6}, Vec3{1, 0, 5}})
        appendVertex(mesh, vertexAt(p, {p.x * 1e-20f, (p.z - 5) * 1e-20f}));
    // This face shares no vertex with the others. The edges in texture space are 1e-20 long, so
    // the determinant is about 1e-40, and its reciprocal 1e40 exceeds the largest float of about
    // 3.4e38. Testing the determinant for exact zero would not catch it.
    appendQuad(mesh, 6, 7, 8, 9);
    computeNormals(mesh);
    computeTangents(mesh);
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        SCOPED_TRACE(i);
        const Vertex& v = mesh.vertices.items[i];
        // Covers the whole vertex, so an infinity or NaN in any component is reported even where
        // the comparisons below do not look.
        EXPECT_TRUE(finite(v));
        if (i < 4) {  // the shared edge keeps the good face's frame
            EXPECT_TRUE(near3(xyz(v.tangent), {1, 0, 0}));
            EXPECT_EQ(v.tangent.w, -1.0f);
        } else {      // corners of skipped faces only
            // These tangents started at zero and received no contribution. The exact comparison
            // shows that the zero sum was not normalised into NaN.
            EXPECT_TRUE(near3(xyz(v.tangent), {0, 0, 0}, 0.0f));
        }
    }
}

// The determinant is about 1e-4 and the unnormalised tangent about (10000,0,0), which still
// normalises to (1,0,0). Together with the test above this limits the skip rule: a generous
// epsilon would pass there and fail here.
TEST_F(MeshModel, NarrowSliverStillContributes) {
    // 0.0001 wide in u: tiny but non-zero determinant, which must not be treated as degenerate.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0}})
        appendVertex(mesh, vertexAt(p, {0.0001f * p.x, p.z}));
    appendQuad(mesh, 0, 1, 2, 3);
    computeNormals(mesh);
    computeTangents(mesh);
    EXPECT_TRUE(near3(xyz(mesh.vertices.items[0].tangent), {1, 0, 0}));
}

// ---- removal and compaction -----------------------------------------------------------------

TEST_F(MeshModel, RemoveQuadMovesTheLastFaceIn) {
    for (int i = 0; i < 12; ++i) appendVertex(mesh, vertexAt({float(i), 0, 0}));
    appendQuad(mesh, 0, 1, 2, 3);
    // The removed face is also the last one, so there is nothing to move into its place and the
    // index list becomes empty.
    removeQuad(mesh, 0);
    EXPECT_EQ(mesh.indices.count, 0);
    EXPECT_TRUE(mesh.needsCompaction);
    // Removal touches indices only. The vertices stay behind unreferenced until compactVertices
    // runs, and the flag records that this is due.
    EXPECT_EQ(mesh.vertices.count, 12);

    // Lowered by hand so that the check after the next removal proves that removeQuad raises it
    // again.
    mesh.needsCompaction = false;
    appendQuad(mesh, 0, 1, 2, 3);
    appendQuad(mesh, 4, 5, 6, 7);
    appendQuad(mesh, 8, 9, 10, 11);
    // The argument is the position of the face's first index, not a face number. The last face, 8
    // to 11, is copied over positions 0 to 3 and the list shrinks by four, so face order is not
    // preserved.
    removeQuad(mesh, 0);
    expectIndices(mesh, {8, 9, 10, 11, 4, 5, 6, 7});
    EXPECT_TRUE(mesh.needsCompaction);

    removeQuad(mesh, 4);  // the last face just goes
    expectIndices(mesh, {8, 9, 10, 11});
}

// A face goes when its four corners all have y + 0.5 < 0. The walk starts at E: E and D stay, C
// goes and E moves into its place, then B goes and D moves into its place, leaving A, D, E. A
// forward walk would leave A, E, D, and could skip a face that has just been moved in.
TEST_F(MeshModel, RemoveQuadsBelowVisitsBackwards) {
    // Faces A (above), B (below), C (below), D (above), E (three corners below: stays).
    const float ys[5] = {0.0f, -1.0f, -0.6f, -0.5f, -1.0f};
    // Face f owns vertices 4f to 4f + 3, so the surviving indices show directly which faces are
    // left.
    for (int f = 0; f < 5; ++f)
        for (int c = 0; c < 4; ++c) appendVertex(mesh, vertexAt({float(c), ys[f], float(f)}));
    mesh.vertices.items[4 * 4 + 2].position.y = 0.0f;  // E keeps one corner up
    for (int f = 0; f < 5; ++f) appendQuad(mesh, 4 * f, 4 * f + 1, 4 * f + 2, 4 * f + 3);
    removeQuadsBelow(mesh);
    // D sits exactly at y + 0.5 = 0, which is not below.
    expectIndices(mesh, {0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18, 19});
    EXPECT_TRUE(mesh.needsCompaction);
}

struct CompactCase {
    const char* name;
    // Vertices appended before compaction; those missing from the index list are the holes.
    int32_t vertexCount;
    std::vector<int32_t> indices;
    std::vector<int32_t> expectedIndices;
    std::vector<int32_t> expectedOrigins;  // which old vertex sits in each new slot
};

// Each hole, taken from the front, receives the last referenced vertex, and the indices are
// rewritten to match. In the first case 2 and 3 are holes: vertex 5 moves to slot 2 and vertex 4
// to slot 3, so the indices 0, 1, 4, 5 become 0, 1, 3, 2. Vertex order is therefore not kept, but
// the number of moves is small.
TEST_F(MeshModel, CompactVerticesFillsHolesFromTheEnd) {
    const CompactCase cases[] = {
        {"holes in the middle", 6, {0, 1, 4, 5}, {0, 1, 3, 2}, {0, 1, 5, 4}},
        {"all referenced", 4, {3, 2, 1, 0}, {3, 2, 1, 0}, {0, 1, 2, 3}},
        {"unreferenced tail is dropped", 7, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"leading hole, trailing holes", 8, {1, 2, 3, 5}, {1, 2, 3, 0}, {5, 1, 2, 3}},
        {"shared vertices rewritten everywhere",
         7,
         {0, 6, 2, 4, 6, 0, 4, 2},
         {0, 1, 2, 3, 1, 0, 3, 2},
         {0, 6, 2, 4}},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearMesh(mesh);
        // The x coordinate stores the old vertex number, which lets the checks below see where a
        // vertex came from after it has moved.
        for (int32_t i = 0; i < c.vertexCount; ++i) appendVertex(mesh, vertexAt({float(i), 0, 0}));
        for (int32_t i : c.indices) appendIndex(mesh, i);
        // No face was removed here, so the flag is raised by hand; finding it lowered afterwards
        // shows that compactVertices does that.
        mesh.needsCompaction = true;
        compactVertices(mesh);
        EXPECT_FALSE(mesh.needsCompaction);
        // A wrong count ends the test here, before the loop reads slots beyond the live vertices.
        ASSERT_EQ(mesh.vertices.count, static_cast<int32_t>(c.expectedOrigins.size()));
        for (size_t i = 0; i < c.expectedOrigins.size(); ++i)
            EXPECT_EQ(mesh.vertices.items[i].position.x, float(c.expectedOrigins[i])) << "slot " << i;
        for (size_t i = 0; i < c.expectedIndices.size(); ++i)
            EXPECT_EQ(mesh.indices.items[i], c.expectedIndices[i]) << "index " << i;
    }
}

// ---- appends and transforms -----------------------------------------------------------------

TEST_F(MeshModel, AppendMeshOffsetsTheSourceIndices) {
    // The destination holds three vertices before the append, so the source indices 0, 1, 1, 0
    // must arrive as 3, 4, 4, 3. Starting from an empty destination would hide a missing offset.
    for (int i = 0; i < 3; ++i) appendVertex(mesh, vertexAt({float(i), 0, 0}));
    appendQuad(mesh, 0, 1, 2, 0);
    appendVertex(other, vertexAt({10, 0, 0}));
    appendVertex(other, vertexAt({11, 0, 0}));
    appendQuad(other, 0, 1, 1, 0);
    appendMesh(mesh, other);
    EXPECT_EQ(mesh.vertices.count, 5);
    expectIndices(mesh, {0, 1, 2, 0, 3, 4, 4, 3});
    EXPECT_EQ(mesh.vertices.items[3].position.x, 10.0f);
    // Appending leaves no unreferenced vertices here, so no compaction may be requested.
    EXPECT_FALSE(mesh.needsCompaction);
}

TEST_F(MeshModel, AppendTransformedMeshLeavesTheSourceAlone) {
    appendVertex(mesh, vertexAt({0, 0, 0}));
    Vertex v = vertexAt({1, 0, 0}, {0.5f, 0.25f});
    v.normal = {1, 0, 0};
    v.tangent = {0, 0, 1, -1};
    appendVertex(other, v);
    appendQuad(other, 0, 0, 0, 0);
    // The rightmost factor acts first. The position (1,0,0) is scaled to (2,0,0), turned to
    // (0,0,-2) and then lifted to (0,5,-2). The normal and tangent go through the same scale and
    // turn but not the translation.
    Mat4 m = mat4Translation(0, 5, 0) * mat4Rotation(kPi / 2, {0, 1, 0}) * mat4Scaling(2, 2, 2);
    appendTransformedMesh(mesh, other, m);
    expectIndices(mesh, {1, 1, 1, 1});
    const Vertex& r = mesh.vertices.items[1];
    EXPECT_TRUE(near3(r.position, {0, 5, -2}));
    EXPECT_TRUE(near3(r.normal, {0, 0, -2}));  // scaled, not renormalised
    EXPECT_TRUE(near3(xyz(r.tangent), {2, 0, 0}));
    // Handedness is a sign rather than a coordinate, so the matrix must not scale it to -2.
    EXPECT_EQ(r.tangent.w, -1.0f);
    EXPECT_TRUE(near2(r.texCoord, {0.5f, 0.25f}, 0.0f));
    EXPECT_TRUE(near3(other.vertices.items[0].position, {1, 0, 0}, 0.0f));
}

struct RotateCase {
    const char* name;
    // The x and y components of the rotation axis; each case uses a unit axis.
    float ax, ay;
    Vec3 in, out;
};

// A positive angle about y takes z to x and x to -z, and about x it takes y to z. Position, normal
// and tangent start from the same vector, so the three must also end in the same place.
TEST_F(MeshModel, RotateMeshIsRightHanded) {
    const RotateCase cases[] = {
        {"pi/2 about y", 0, 1, {1, 0, 0}, {0, 0, -1}},
        {"pi/2 about y, z axis", 0, 1, {0, 0, 1}, {1, 0, 0}},
        {"pi/2 about x", 1, 0, {0, 1, 0}, {0, 0, 1}},
    };
    for (const RotateCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearMesh(mesh);
        Vertex v = vertexAt(c.in, {0.3f, 0.7f});
        v.normal = c.in;
        v.tangent = vec4(c.in, -1.0f);
        appendVertex(mesh, v);
        rotateMesh(mesh, kPi / 2, c.ax, c.ay);
        const Vertex& r = mesh.vertices.items[0];
        EXPECT_TRUE(near3(r.position, c.out));
        EXPECT_TRUE(near3(r.normal, c.out));
        EXPECT_TRUE(near3(xyz(r.tangent), c.out));
        EXPECT_EQ(r.tangent.w, -1.0f);
        EXPECT_TRUE(near2(r.texCoord, {0.3f, 0.7f}, 0.0f));
    }
}

TEST_F(MeshModel, ScaleAndTranslateMovePositionsOnly) {
    Vertex v = vertexAt({1, 2, 3});
    v.normal = {0, 1, 0};
    appendVertex(mesh, v);
    // The calls nest, so the innermost runs first: (1,2,3) becomes (2,6,12), then (3,7,13), then
    // (1.5,3.5,6.5). Translating before the first scale would give a different result.
    scaleMesh(translateMesh(scaleMesh(mesh, 2, 3, 4), 1, 1, 1), 0.5f);
    EXPECT_TRUE(near3(mesh.vertices.items[0].position, {1.5f, 3.5f, 6.5f}));
    EXPECT_TRUE(near3(mesh.vertices.items[0].normal, {0, 1, 0}, 0.0f));
}

TEST_F(MeshModel, MapVerticesSeesOneVertexAtATime) {
    for (int i = 0; i < 3; ++i) appendVertex(mesh, vertexAt({float(i), 0, 0}));
    float offset = 10.0f;
    // The callback gets a vertex by value, and what it returns is what ends up in the mesh.
    // Changing the parameter without returning it would have no effect.
    mapVertices(mesh, [&](Vertex v) {
        v.position.y = v.position.x + offset;
        return v;
    });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh.vertices.items[i].position.y, float(i) + 10.0f);
}

TEST_F(MeshModel, BoundsCoverEveryVertex) {
    // The extremes are spread over the three points: the minimum takes x from the second, y from
    // the first and z from the third. A search that picks one whole vertex as the minimum would
    // fail.
    for (Vec3 p : {Vec3{1, -2, 3}, Vec3{-4, 5, 0}, Vec3{2, 0, -6}}) appendVertex(mesh, vertexAt(p));
    MeshBounds b = computeBounds(mesh);
    EXPECT_TRUE(near3(b.minimum, {-4, -2, -6}, 0.0f));
    EXPECT_TRUE(near3(b.maximum, {2, 5, 3}, 0.0f));
}

// ---- pool and hand-off ----------------------------------------------------------------------

TEST(MeshPoolTest, HandsOutEmptiedScratchMeshesInOrder) {
    static MeshPool pool;  // 32 full-size meshes: reserved, committed only where written
    createMeshPool(pool);
    Mesh& a = takeScratchMesh(pool);
    appendVertex(a, vertexAt({1, 1, 1}));
    appendIndex(a, 0);
    a.needsCompaction = true;
    // The last scratch mesh is usable at full capacity.
    Mesh& last = pool.meshes[kScratchMeshCount - 1];
    // Written straight into storage without raising the counts, since only the reach of the last
    // slot matters here.
    last.vertices.items[kScratchMeshCapacity - 1] = vertexAt({7, 7, 7});
    last.indices.items[kScratchMeshCapacity - 1] = 7;
    Mesh& b = takeScratchMesh(pool);
    EXPECT_EQ(pool.taken, 2);
    EXPECT_NE(&a, &b);
    // Resetting rewinds the hand-out order but does not free storage: b is still read below, and
    // the first mesh is handed out again. A scratch mesh must not be relied on to keep its
    // contents past this call.
    resetPool(pool);
    EXPECT_EQ(pool.taken, 0);
    Mesh& again = takeScratchMesh(pool);
    EXPECT_EQ(&again, &a);
    EXPECT_EQ(again.vertices.count, 0);
    EXPECT_EQ(again.indices.count, 0);
    EXPECT_TRUE(again.needsCompaction);  // left as it was
    EXPECT_EQ(b.vertices.items[0].position.x, 0.0f);  // fresh storage reads as zero
    destroyMeshPool(pool);
    EXPECT_EQ(pool.meshes[0].vertices.items, nullptr);
}

// The twelve fields hold the distinct values 1 to 12, so a swapped or missing component shows up
// as a wrong number.
TEST_F(MeshModel, PacksBothLayoutsAndSplitsQuads) {
    Vertex v = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9, 10}, {11, 12}};
    appendVertex(mesh, v);
    // The second copy is there to test the stride: the checks read from float 12 in the full
    // layout and float 8 in the compact one.
    appendVertex(mesh, v);
    appendQuad(mesh, 0, 1, 1, 0);
    // These indices name no vertex of this mesh. Splitting quads works on index values alone, and
    // the distinct numbers make the corner order visible.
    appendQuad(mesh, 5, 6, 7, 8);

    // Strides are in bytes: 12 floats of 4 bytes make 48, and the 8 floats left without the
    // tangent make 32.
    EXPECT_EQ(vertexStride(VertexLayout::Full), 48);
    EXPECT_EQ(vertexStride(VertexLayout::Compact), 32);
    float full[24], compact[16];
    packVertices(mesh, VertexLayout::Full, full);
    packVertices(mesh, VertexLayout::Compact, compact);
    const float expectFull[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const float expectCompact[8] = {1, 2, 3, 4, 5, 6, 11, 12};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(full[12 + i], expectFull[i]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(compact[8 + i], expectCompact[i]);

    int32_t triangles[12];
    quadsToTriangles(mesh, triangles);
    // A quad a, b, c, d becomes a, b, c and c, d, a, which keeps the winding: 5, 6, 7, 8 gives 5,
    // 6, 7 and 7, 8, 5.
    const int32_t expectTriangles[12] = {0, 1, 1, 1, 0, 0, 5, 6, 7, 7, 8, 5};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(triangles[i], expectTriangles[i]);
}

// Removes one face of two, so the finishing must compact after taking the bounds.
void twoFacesOneRemoved(Mesh& out, MeshPool& pool) {
    Mesh& part = takeScratchMesh(pool);
    for (Vec3 p : {Vec3{-9, -9, -9}, Vec3{-9, -9, -8}, Vec3{-8, -9, -8}, Vec3{-8, -9, -9},
                   Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0}})
        appendVertex(part, vertexAt(p, {p.x, p.z}));
    appendQuad(part, 0, 1, 2, 3);
    appendQuad(part, 4, 5, 6, 7);
    appendMesh(out, part);
    // The second face moves to the front, and vertices 0 to 3, the ones near -9, lose their last
    // reference while staying in the mesh.
    removeQuad(out, 0);
    computeNormals(out);
    computeTangents(out);
}

TEST(PackedMeshTest, FinishingTakesBoundsThenCompactsThenPacks) {
    static MeshPool pool;
    createMeshPool(pool);
    PackedMesh packed = buildPackedMesh(twoFacesOneRemoved, pool, VertexLayout::Full);
    // Still counts the scratch mesh taken by twoFacesOneRemoved: finishing does not hand it back,
    // so resetting the pool is left to the caller.
    EXPECT_EQ(pool.taken, 1);
    // The corner at -9 belongs to the removed face. It can appear in the bounds only if they are
    // taken while the unreferenced vertices are still there.
    EXPECT_TRUE(near3(packed.bounds.minimum, {-9, -9, -9}, 0.0f));  // before compaction
    EXPECT_TRUE(near3(packed.bounds.maximum, {1, 0, 1}, 0.0f));
    ASSERT_EQ(packed.vertexCount, 4);
    ASSERT_EQ(packed.elementCount, 6);
    // Compaction moved vertices 7, 6, 5, 4 into slots 0..3.
    const int32_t expectTriangles[6] = {3, 2, 1, 1, 0, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(packed.indices[i], expectTriangles[i]);
    EXPECT_EQ(packed.vertices[0], 1.0f);   // x of old vertex 7
    EXPECT_EQ(packed.vertices[4], 1.0f);   // its normal (0, 1, 0)
    // Full layout: floats 0 to 2 are the position, 3 to 5 the normal and 6 to 9 the tangent, so
    // float 9 is the tangent's w.
    EXPECT_EQ(packed.vertices[9], -1.0f);  // its handedness
    destroyPackedMesh(packed);
    EXPECT_EQ(packed.vertices, nullptr);
    destroyMeshPool(pool);
}

}  // namespace
