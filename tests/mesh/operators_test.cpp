// Modelling operators: extrusion, face transforms, unwelding, subdivision, random displacement,
// box mapping.
#include <cmath>

#include "mesh/generators.h"
#include "mesh/operators.h"
#include "mesh_test_util.h"

namespace {

using Operators = MeshFixture;

void unitFace(Mesh& m) {  // in the plane y = 0, facing +y
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{1, 0, 0}})
        appendVertex(m, vertexAt(p));
    appendQuad(m, 0, 1, 2, 3);
}

// The face keeps its place in the index list but now uses the copies 4 to 7, becoming the cap.
// Edge i then adds the side i, i + 1, i + 5, i + 4, wrapping at the last corner, so edge 3-0 gives
// 3, 0, 4, 7.
TEST_F(Operators, ExtrudeAddsACapAndFourSides) {
    unitFace(mesh);
    extrudeQuad(mesh, 0);
    EXPECT_EQ(mesh.vertices.count, 8);
    expectIndices(mesh, {4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7});
    // The copies coincide with the originals, so the sides have no area until the caller moves the
    // cap.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(near3(mesh.vertices.items[4 + i].position, mesh.vertices.items[i].position, 0));
}

TEST_F(Operators, LiftedExtrusionGrowsVerticalWalls) {
    unitFace(mesh);
    extrudeQuad(mesh, 0);
    // Face 0 is the cap after the extrusion, so the same position addresses it, and the originals
    // 0 to 3 stay behind as the base.
    transformQuad(mesh, 0, mat4Translation(0, 1, 0));
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh.vertices.items[i].position.y, 0.0f);
        EXPECT_EQ(mesh.vertices.items[4 + i].position.y, 1.0f);
    }
    // Must precede computeNormals, because shared corners would blend cap and walls. Afterwards
    // index k uses vertex k, so vertex 0 belongs to the cap and side s starts at vertex 4s.
    unweldVertices(mesh);
    computeNormals(mesh);
    EXPECT_TRUE(near3(mesh.vertices.items[0].normal, {0, 1, 0}));  // the cap
    for (int32_t side = 1; side <= 4; ++side) {
        SCOPED_TRACE(side);
        Vec3 n = mesh.vertices.items[4 * side].normal;
        // The lifted face encloses the unit cube, so the way from its centre to a side's centre is
        // that side's outward direction. Side 1, on x = 0, gives (-0.5,0,0).
        Vec3 out = quadCentre(mesh, 4 * side) - Vec3{0.5f, 0.5f, 0.5f};
        EXPECT_NEAR(n.y, 0.0f, 1e-6f);                // vertical wall
        EXPECT_NEAR(dot(n, normalize(out)), 1.0f, 1e-6f);  // facing outwards
    }
}

TEST_F(Operators, TransformQuadActsAboutTheFaceCentre) {
    for (Vec3 p : {Vec3{2, 1, 2}, Vec3{2, 1, 4}, Vec3{4, 1, 4}, Vec3{4, 1, 2}})
        appendVertex(mesh, vertexAt(p));
    appendQuad(mesh, 0, 1, 2, 3);
    EXPECT_TRUE(near3(quadCentre(mesh, 0), {3, 1, 3}));
    // The matrix acts on offsets from the centre (3,1,3): corner (2,1,2) has the offset (-1,0,-1),
    // which halves to give (2.5,1,2.5). Scaling about the origin would have given (1,0.5,1).
    transformQuad(mesh, 0, mat4Scaling(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(near3(quadCentre(mesh, 0), {3, 1, 3}));
    EXPECT_TRUE(near3(mesh.vertices.items[0].position, {2.5f, 1, 2.5f}));
    EXPECT_TRUE(near3(mesh.vertices.items[2].position, {3.5f, 1, 3.5f}));

    // Translation then scale (the builders' idiom): moved by the translation, scaled in place.
    transformQuad(mesh, 0, mat4Translation(0, 2, 0) * mat4Scaling(2, 1, 2));
    EXPECT_TRUE(near3(mesh.vertices.items[0].position, {2, 3, 2}));
    EXPECT_TRUE(near3(mesh.vertices.items[2].position, {4, 3, 4}));
}

TEST_F(Operators, UnweldGivesEveryIndexItsOwnVertex) {
    appendBox(mesh, 63);
    Mesh& copy = other;
    // Keeps the welded box, whose indices still tell which corner each of the 24 new vertices must
    // have come from.
    appendMesh(copy, mesh);
    unweldVertices(mesh);
    ASSERT_EQ(mesh.vertices.count, 24);
    for (int32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(mesh.indices.items[i], i);
        EXPECT_TRUE(near3(mesh.vertices.items[i].position,
                          copy.vertices.items[copy.indices.items[i]].position, 0));
    }
}

// One face, four corners and four edges give 1 + 4 + 4 = 9 vertices. The corners are uneven, so
// wrong weights do not cancel out by symmetry.
TEST_F(Operators, SubdivideOneQuad) {
    const Vec3 p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 3}};
    for (Vec3 q : p) appendVertex(mesh, vertexAt(q, {5, 5}));
    appendQuad(mesh, 0, 1, 2, 3);
    subdivide(mesh);
    ASSERT_EQ(mesh.vertices.count, 9);
    // Face point 0, vertex points 1..4, edge points 5..8 (edges in order of appearance).
    expectIndices(mesh, {0, 8, 1, 5, 0, 5, 2, 6, 0, 6, 3, 7, 0, 7, 4, 8});
    const Vertex* v = mesh.vertices.items;
    EXPECT_TRUE(near3(v[0].position, (p[0] + p[1] + p[2] + p[3]) * 0.25f));
    // The weights equal (F + 2R + P) / 4, where F is the face point, R the mean of the two edge
    // midpoints and P the old corner. The divisor is 4 although only two edges meet here.
    EXPECT_TRUE(near3(v[1].position, (p[0] * 9 + p[1] * 3 + p[2] + p[3] * 3) / 16));
    // This is the mean of the edge midpoint and the face point; an open edge has just the one face
    // to draw on.
    EXPECT_TRUE(near3(v[5].position, (p[0] * 3 + p[1] * 3 + p[2] + p[3]) / 8));
    EXPECT_TRUE(near3(v[6].position, (p[1] * 3 + p[2] * 3 + p[3] + p[0]) / 8));
    for (int32_t i = 0; i < 9; ++i) EXPECT_TRUE(near2(v[i].texCoord, {0, 0}, 0));  // reset
}

::testing::AssertionResult normalsPointAwayFrom(Mesh& m, Vec3 centre) {
    // Overwrites the normals of the mesh it is given, so the caller must not need the old ones.
    computeNormals(m);
    for (int32_t i = 0; i < m.vertices.count; ++i) {
        const Vertex& v = m.vertices.items[i];
        // Checked first because a NaN dot product is not <= 0 and would pass the next test as if
        // it faced outwards. A zero normal, as on an unused vertex, does fail there.
        if (!finite(v)) return ::testing::AssertionFailure() << "vertex " << i << " not finite";
        if (dot(v.normal, v.position - centre) <= 0.0f)
            return ::testing::AssertionFailure() << "vertex " << i << " faces inwards";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Operators, SubdivideUnitCube) {
    appendBox(mesh, 63);
    subdivide(mesh);
    // Six face points, eight corner points and twelve edge points, stored in that order, so
    // corners start at 6 and edges at 14.
    ASSERT_EQ(mesh.vertices.count, 26);
    ASSERT_EQ(faceCount(mesh), 24);
    const Vertex* v = mesh.vertices.items;
    EXPECT_TRUE(near3(v[0].position, {0, 0.5f, 0.5f}));                 // face x = 0
    // The mean of the three face centres is 1/3 per component and that of the three edge midpoints
    // is 1/6, so (1/3 + 2/6 + 0) / 4 = 1/6. Dividing by the three edges that meet here, as
    // standard Catmull-Clark does, would give 2/9.
    EXPECT_TRUE(near3(v[6].position, {1.0f / 6, 1.0f / 6, 1.0f / 6}));  // corner (0,0,0)
    EXPECT_TRUE(near3(v[14].position, {0.125f, 0.125f, 0.5f}));         // edge (0,0,0)-(0,0,1)
    EXPECT_TRUE(normalsPointAwayFrom(mesh, vec3(0.5f)));
}

struct RepeatCase {
    int32_t times;
    int32_t vertices;
    int32_t faces;
};

TEST_F(Operators, RepeatedSubdivisionCounts) {
    // Five steps go past the stated 5000-vertex and 2500-edge limits (6146 vertices, 3072
    // edges); the tables grow with the input, so the result is still whole.
    const RepeatCase cases[] = {{2, 98, 96}, {3, 386, 384}, {4, 1538, 1536}, {5, 6146, 6144}};
    // New vertices = old vertices + edges + faces, and on a closed quad mesh the edges are twice
    // the faces: 26 + 48 + 24 = 98. The face count grows fourfold per step.
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.times);
        clearMesh(mesh);
        appendBox(mesh, 63);
        for (int32_t i = 0; i < c.times; ++i) subdivide(mesh);
        EXPECT_EQ(mesh.vertices.count, c.vertices);
        EXPECT_EQ(faceCount(mesh), c.faces);
        EXPECT_TRUE(normalsPointAwayFrom(mesh, vec3(0.5f)));
    }
}

TEST_F(Operators, SubdivideLeavesAnUnusedVertexFinite) {
    appendBox(mesh, 63);
    appendVertex(mesh, vertexAt({9, 9, 9}));  // no face uses it
    subdivide(mesh);
    // The loose vertex still gets a vertex point, hence 9 instead of 8. It has no faces or edges
    // to average, so a division by their number would show up as a non-finite value.
    ASSERT_EQ(mesh.vertices.count, 6 + 9 + 12);
    for (int32_t i = 0; i < mesh.vertices.count; ++i) EXPECT_TRUE(finite(mesh.vertices.items[i]));
}

TEST_F(Operators, DisplaceRandomlyMovesEachVertexOnceInDrawOrder) {
    appendBox(mesh, 63);
    appendMesh(other, mesh);
    Rng rng = {0};
    displaceRandomly(mesh, rng, 0.5f);
    // A second generator with the same seed repeats the draws, which lets the test predict every
    // offset without fixed numbers.
    Rng replay = {0};
    for (int32_t i = 0; i < 8; ++i) {
        Vec3 moved = mesh.vertices.items[i].position - other.vertices.items[i].position;
        // One statement per draw fixes the order x, y, z. A draw of 0 maps to -0.5 and a draw of
        // 32767 to +0.5.
        const float dx = 0.5f * (2 * rngNext(replay) / 32767.0f - 1);
        const float dy = 0.5f * (2 * rngNext(replay) / 32767.0f - 1);
        const float dz = 0.5f * (2 * rngNext(replay) / 32767.0f - 1);
        EXPECT_TRUE(near3(moved, {dx, dy, dz}, 1e-6f)) << "vertex " << i;
    }
    // Eight corners with three draws give 24. Drawing per index instead would use 72 and tear the
    // faces apart at their shared corners.
    EXPECT_EQ(rng.state, replay.state);  // three draws per vertex, shared corners once
    // The first draw from seed 0 is 38: vertex 0 moves almost the full amount down in x.
    EXPECT_NEAR(mesh.vertices.items[0].position.x, 0.5f * (2 * 38 / 32767.0f - 1), 1e-6f);
}

struct BoxMapCase {
    const char* name;
    Vec3 normal;
    Vec2 expected;
};

// The largest absolute component of the normal picks the axis, with ties going to x before y
// before z. The sign then decides which texture coordinate is mirrored; a zero normal is not
// greater than zero, so it takes the negative x branch.
TEST_F(Operators, BoxMapProjectsAlongTheDominantAxis) {
    const BoxMapCase cases[] = {
        {"+y", {0, 1, 0}, {1, -3}},
        {"-y", {0, -1, 0}, {1, 3}},
        {"-x", {-1, 0, 0}, {3, 2}},
        {"+x", {1, 0, 0}, {-3, 2}},
        {"+z", {0, 0, 1}, {1, 2}},
        {"-z", {0, 0, -1}, {-1, 2}},
        {"tie of all three: x", {0.57735f, 0.57735f, 0.57735f}, {-3, 2}},
        {"tie of y and z above x: y", {0.1f, 0.7f, 0.7f}, {1, -3}},
        {"tie of x and z: x", {0.7f, 0.1f, -0.7f}, {-3, 2}},
        {"zero normal: x, negative branch", {0, 0, 0}, {3, 2}},
    };
    for (const BoxMapCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearMesh(mesh);
        // Scaled by 0.25 the position is (1,2,3), so each expected value reveals which coordinate
        // it came from and whether it was negated.
        Vertex v = vertexAt({4, 8, 12});
        v.normal = c.normal;
        appendVertex(mesh, v);
        boxMapTexCoords(mesh, 0.25f);
        EXPECT_TRUE(near2(mesh.vertices.items[0].texCoord, c.expected));
    }
}

}  // namespace
