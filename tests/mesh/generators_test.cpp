// Generators: sweeps (smooth, faceted, presets, spline profiles and paths), boxes, height grids.
#include <cmath>

#include "mesh/generators.h"
#include "mesh_test_util.h"

namespace {

using Generators = MeshFixture;

// Every vertex of ring i lies in the plane through the ring's centre with the given normal.
::testing::AssertionResult ringsPerpendicularTo(const Mesh& m, int32_t rings, int32_t perRing,
                                                Vec3 axis) {
    // The count given is that of the steps between rings, so there is one ring more, hence the <=.
    for (int32_t i = 0; i <= rings; ++i) {
        // Points in one plane across the axis all have the same dot product with it, so comparing
        // with the ring's first vertex is enough and the centre need not be known.
        float d0 = dot(m.vertices.items[i * perRing].position, axis);
        for (int32_t j = 1; j < perRing; ++j) {
            float d = dot(m.vertices.items[i * perRing + j].position, axis);
            if (std::fabs(d - d0) > 1e-5f)
                return ::testing::AssertionFailure() << "ring " << i << " vertex " << j << " off by "
                                                     << d - d0;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Generators, CylinderSweepLayoutAndOutwardNormals) {
    buildSweep(mesh, cylinderShape(), 4, 1);
    // Two rings of five vertices: four segments need a fifth column, because the seam is stored
    // twice.
    ASSERT_EQ(mesh.vertices.count, 10);
    ASSERT_EQ(faceCount(mesh), 4);
    const Vertex* v = mesh.vertices.items;
    EXPECT_TRUE(near3(v[0].position, {1, 0, 0}));
    EXPECT_TRUE(near2(v[0].texCoord, {1, 0}));
    EXPECT_TRUE(near3(v[5].position, {1, 1, 0}));
    EXPECT_TRUE(near2(v[5].texCoord, {1, 1}));
    EXPECT_TRUE(near3(v[6].position, {0, 1, 1}));
    // u falls as the angle grows, from 1 at column 0 to 0 at column 4. Vertex 6 is column 1 of the
    // upper ring, so it has 0.75.
    EXPECT_TRUE(near2(v[6].texCoord, {0.75f, 1}));
    EXPECT_TRUE(near3(v[4].position, v[0].position));  // seam: same place, own texCoord
    EXPECT_TRUE(near2(v[4].texCoord, {0, 0}));
    // Each face goes from the lower ring up, across to the next column and down again. This
    // winding is what makes the normals below point outwards.
    expectIndices(mesh, {0, 5, 6, 1, 1, 6, 7, 2, 2, 7, 8, 3, 3, 8, 9, 4});
    computeNormals(mesh);
    EXPECT_TRUE(near3(v[1].position, {0, 0, 1}));
    EXPECT_TRUE(near3(v[1].normal, {0, 0, 1}));
    EXPECT_TRUE(near3(v[7].normal, {-1, 0, 0}));
}

TEST_F(Generators, SmoothSweepPlacesVertexIJOnTheCircle) {
    const int32_t s = 7, r = 3;
    buildSweep(mesh, cylinderShape(), s, r);
    ASSERT_EQ(mesh.vertices.count, (r + 1) * (s + 1));
    ASSERT_EQ(faceCount(mesh), r * s);
    for (int32_t i = 0; i <= r; ++i) {
        for (int32_t j = 0; j <= s; ++j) {
            // Column s comes to a full turn and so repeats the position of column 0. The height
            // grows evenly with the ring, from 0 to 1.
            float a = 2 * kPi * j / s;
            const Vertex& v = mesh.vertices.items[i * (s + 1) + j];
            EXPECT_TRUE(near3(v.position, {std::cos(a), float(i) / r, std::sin(a)}))
                << i << ", " << j;
        }
    }
}

TEST_F(Generators, SphereSweepKeepsItsAxisUp) {
    const int32_t s = 12, r = 8;
    buildSweep(mesh, sphereShape(), s, r);
    const Vertex* v = mesh.vertices.items;
    EXPECT_NEAR(v[0].position.y, -1.0f, 1e-6f);
    // The pole ring keeps a tiny radius instead of shrinking to a single point.
    EXPECT_NEAR(length(Vec3{v[0].position.x, 0, v[0].position.z}), 0.000001f, 1e-7f);
    EXPECT_NEAR(v[r * (s + 1)].position.y, 1.0f, 1e-6f);
    // The last ring's step goes back down past t = 1; negated, it keeps the frame upright.
    EXPECT_TRUE(ringsPerpendicularTo(mesh, r, s + 1, {0, 1, 0}));
    computeNormals(mesh);
    // Ring 4 of 8 is the equator, and column 3 of 12 is a quarter turn round: vertex 4 * 13 + 3 =
    // 55. On a sphere about the origin the normal is the direction of the position.
    const Vertex& equator = v[(r / 2) * (s + 1) + 3];
    EXPECT_TRUE(near3(equator.normal, normalize(equator.position), 1e-4f));
}

TEST_F(Generators, BarrelShapeHasFlatCapsAndABulge) {
    buildSweep(mesh, barrelShape(), 8, 4);  // rings at t = 0, 0.25, 0.5, 0.75, 1
    const Vertex* v = mesh.vertices.items;
    const float radii[5] = {0.0001f, 0.8001f, 1.0f, 0.8001f, 0.0001f};
    // The first two rings share one height and so do the last two. Only the radius changes between
    // them, which makes the flat caps.
    const float heights[5] = {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f};
    for (int32_t i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // Eight segments give nine vertices per ring, so i * 9 is the first vertex of ring i.
        Vec3 p = v[i * 9].position;
        EXPECT_NEAR(p.y, heights[i], 1e-6f);
        EXPECT_NEAR(length(Vec3{p.x, 0, p.z}), radii[i], 1e-5f);
    }
}

TEST_F(Generators, TurnedProfileFromALinearSpline) {
    const float keys[] = {0, 0, 1, 1, 2, 1};  // (t; height, radius)
    Spline profile;
    // Three floats per key and two keys: height 0 to 2 at a constant radius of 1.
    initSpline(profile, 3, keys, 2, kSplineLinear);
    SweepShape shape;
    shape.profile = &profile;
    const int32_t s = 6, r = 4;
    buildSweep(mesh, shape, s, r);
    for (int32_t i = 0; i <= r; ++i) {
        for (int32_t j = 0; j <= s; ++j) {
            Vec3 p = mesh.vertices.items[i * (s + 1) + j].position;
            EXPECT_NEAR(p.y, 2.0f * i / r, 1e-6f);
            // The expected radius is the key's 1 plus 0.000001, which the sweep adds to the
            // profile.
            EXPECT_NEAR(length(Vec3{p.x, 0, p.z}), 1.000001f, 1e-6f);
        }
    }
    // The spline clamps on the last ring, so its step is zero and the axis stays +y.
    EXPECT_TRUE(ringsPerpendicularTo(mesh, r, s + 1, {0, 1, 0}));
}

// Moves along +z to z = 1 at t = 0.5 and then stays there. With four steps the rings lie at z = 0,
// 0.5, 1, 1 and 1.
Vec3 pathThenStop(float t, const void*) { return {0, 0, 2 * (t < 0.5f ? t : 0.5f)}; }
float unitRadius(float, const void*) { return 1.0f; }

TEST_F(Generators, StandingPathKeepsThePreviousAxis) {
    SweepShape shape;
    shape.pathFunction = pathThenStop;
    shape.radiusFunction = unitRadius;
    buildSweep(mesh, shape, 8, 4);
    // Rings 2..4 have a zero step; they keep the +z axis of the earlier rings.
    EXPECT_TRUE(ringsPerpendicularTo(mesh, 4, 9, {0, 0, 1}));
    // Normalizing a zero step would divide by zero and spread NaN through the ring, which this
    // would catch.
    for (int32_t i = 0; i < mesh.vertices.count; ++i) EXPECT_TRUE(finite(mesh.vertices.items[i]));
}

// The sweep hands shape.context through untyped, so it must point to a Spline whenever this
// function is the path.
Vec3 splinePath(float t, const void* context) {
    return evaluateVec3(*static_cast<const Spline*>(context), t);
}

TEST_F(Generators, TubeAlongACatmullRomPath) {
    float keys[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1};  // up, then x, then z
    // Fills in the first float of each four-float key. Until then all four keys sit at t = 0, so
    // this has to come before the spline is evaluated.
    setUniformParameters(keys, 16, 4);
    Spline path;
    initSpline(path, 4, keys, 4, kSplineCatmullRom);
    SweepShape shape;
    shape.pathFunction = splinePath;
    shape.radiusFunction = [](float, const void*) { return 0.06f; };
    shape.context = &path;
    buildSweep(mesh, shape, 8, 16);
    ASSERT_EQ(mesh.vertices.count, 17 * 9);
    for (int32_t i = 0; i <= 16; ++i) {
        // Ring i belongs to t = i / 16. Each vertex must lie one tube radius from that point on
        // the path, also where the path bends.
        Vec3 centre = evaluateVec3(path, i / 16.0f);
        for (int32_t j = 0; j < 9; ++j)
            EXPECT_NEAR(length(mesh.vertices.items[i * 9 + j].position - centre), 0.06f, 1e-5f);
    }
}

TEST_F(Generators, FacetedSweepOwnsItsFacetEdges) {
    // A negative segment count asks for flat facets, here four. Each facet has its own pair of
    // edge columns and one more closes the seam, so a ring has 4 * 2 + 1 = 9 vertices.
    buildSweep(mesh, cylinderShape(), -4, 1);
    ASSERT_EQ(mesh.vertices.count, 18);
    ASSERT_EQ(faceCount(mesh), 8);
    // Each inner facet edge appears twice, 0.0001 of a turn apart. The narrow faces between the
    // pairs keep neighbouring facets from sharing vertices.
    const float us[9] = {0, 0.0001f, 0.25f, 0.2501f, 0.5f, 0.5001f, 0.75f, 0.7501f, 1};
    for (int32_t ring = 0; ring < 2; ++ring)
        for (int32_t k = 0; k < 9; ++k)
            EXPECT_NEAR(mesh.vertices.items[ring * 9 + k].texCoord.x, 1 - us[k], 1e-6f);
    // Columns 0, 2, 4, 6 are the slivers; 1, 3, 5, 7 the facets.
    for (int32_t col = 0; col < 8; ++col) {
        // The first and last index of a face both lie on the lower ring, so their distance is the
        // width of the column. A sliver is about 2 * pi * 0.0001 = 0.0006 wide, a facet is the
        // chord of a quarter turn, sqrt(2).
        const Vertex& a = mesh.vertices.items[mesh.indices.items[4 * col]];
        const Vertex& d = mesh.vertices.items[mesh.indices.items[4 * col + 3]];
        const float width = length(d.position - a.position);
        if (col % 2 == 0)
            EXPECT_LT(width, 0.001f) << "column " << col;
        else
            EXPECT_NEAR(width, std::sqrt(2.0f), 1e-3f) << "column " << col;
    }
    computeNormals(mesh);
    computeTangents(mesh);
    // Both edge vertices of a facet carry its flat normal; the next facet's differ by 90 degrees.
    const Vertex* v = mesh.vertices.items;
    // The first facet spans the angles 0 to 90 degrees, so its normal points along 45. The slivers
    // turn it by less than the tolerance used below.
    const Vec3 facet = normalize(Vec3{1, 0, 1});
    EXPECT_TRUE(near3(v[1].normal, facet, 1e-3f));
    EXPECT_TRUE(near3(v[2].normal, facet, 1e-3f));
    EXPECT_NEAR(dot(v[3].normal, v[2].normal), 0.0f, 1e-3f);
    // The slivers keep their tangent contributions: every tangent is a finite unit vector.
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        EXPECT_TRUE(finite(v[i]));
        EXPECT_NEAR(length(xyz(v[i].tangent)), 1.0f, 1e-4f) << "vertex " << i;
    }
}

struct BoxCase {
    const char* name;
    int32_t mask;
    int32_t vertices;
    int32_t indices;
};

// One mask bit stands for one face. 63 sets all six, and the two bits above them in 255 change
// nothing. 251 is 255 without bit 2, which leaves five faces of four indices. The eight corners
// are added whatever the mask.
TEST_F(Generators, AppendBoxSelectsFacesByMask) {
    const BoxCase cases[] = {
        {"all faces", 63, 8, 24},
        {"all faces, high bits ignored", 255, 8, 24},
        {"x = 0 only", 1, 8, 4},
        {"no y = 0 face", 251, 8, 20},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // appendBox adds to what is already there, so without clearing, the counts would pile up
        // from case to case.
        clearMesh(mesh);
        appendBox(mesh, c.mask);
        EXPECT_EQ(mesh.vertices.count, c.vertices);
        EXPECT_EQ(mesh.indices.count, c.indices);
    }
}

TEST_F(Generators, AppendBoxNormalsPointOut) {
    appendBox(mesh, 63);
    // Four indices per face, in the order of the mask bits: x = 0, x = 1, y = 0, y = 1, z = 0, z =
    // 1.
    expectIndices(mesh, {0, 1, 2, 3, 4, 5, 6, 7, 0, 4, 7, 1, 3, 2, 6, 5, 0, 3, 5, 4, 1, 7, 6, 2});
    computeNormals(mesh);
    // Shared corners average their three faces: they point away from the centre.
    for (int32_t i = 0; i < 8; ++i) {
        Vec3 p = mesh.vertices.items[i].position;
        EXPECT_TRUE(near3(mesh.vertices.items[i].normal, normalize(p - vec3(0.5f))));
    }

    clearMesh(mesh);
    appendBox(mesh, 1);
    computeNormals(mesh);
    // Only the first four corners are checked, because the x = 0 face uses no others.
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(near3(mesh.vertices.items[i].normal, {-1, 0, 0}));
}

TEST_F(Generators, AppendBoxOffsetsByThePreviousVertexCount) {
    appendVertex(mesh, vertexAt({9, 9, 9}));
    appendVertex(mesh, vertexAt({9, 9, 9}));
    appendBox(mesh, 2);  // x = 1 face: corners 4, 5, 6, 7
    // The two vertices already in the mesh shift corners 4 to 7 to indices 6 to 9.
    expectIndices(mesh, {6, 7, 8, 9});
    EXPECT_TRUE(near3(mesh.vertices.items[2].position, {0, 0, 0}, 0.0f));
}

struct FaceCase {
    int32_t bit;
    Vec3 normal;
};

TEST_F(Generators, BuildBoxFacesGivesEachFaceItsOwnVertices) {
    // Mask 8 is bit 3, the y = 1 face. Unlike appendBox, only the vertices of the chosen faces are
    // made.
    buildBoxFaces(mesh, 8);
    ASSERT_EQ(mesh.vertices.count, 4);
    expectIndices(mesh, {0, 1, 2, 3});
    const Vec3 corners[4] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(near3(mesh.vertices.items[i].position, corners[i]));

    const FaceCase faces[] = {{0, {-1, 0, 0}}, {1, {1, 0, 0}}, {2, {0, -1, 0}},
                              {3, {0, 1, 0}},  {4, {0, 0, -1}}, {5, {0, 0, 1}}};
    clearMesh(mesh);
    buildBoxFaces(mesh, 63);
    ASSERT_EQ(mesh.vertices.count, 24);
    computeNormals(mesh);
    // With all six faces present, face b starts at vertex 4 * b. With fewer they close up: above,
    // the face of bit 3 began at vertex 0.
    for (const FaceCase& f : faces)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_TRUE(near3(mesh.vertices.items[4 * f.bit + c].normal, f.normal)) << f.bit;
}

float flat(float, float, const void*) { return 0.0f; }
// A sloping plane whose steepness comes from the context, which must point to a float.
float scaledRipple(float x, float z, const void* context) {
    return *static_cast<const float*>(context) * (x + 2 * z);
}

TEST_F(Generators, HeightGridLayout) {
    // The numbers are the x and z of the first corner, those of the opposite corner, and the cells
    // along x and z.
    appendHeightGrid(mesh, flat, 0, 0, 1, 1, 1, 1);
    ASSERT_EQ(mesh.vertices.count, 4);
    const Vec3 positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    // Vertices run along x first, then z. The second texture coordinate is flipped: it is 1 at the
    // smallest z and 0 at the largest.
    const Vec2 uvs[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(near3(mesh.vertices.items[i].position, positions[i]));
        EXPECT_TRUE(near2(mesh.vertices.items[i].texCoord, uvs[i]));
    }
    expectIndices(mesh, {0, 2, 3, 1});
    computeNormals(mesh);
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(near3(mesh.vertices.items[i].normal, {0, 1, 0}));

    // A second grid offsets its indices and reads the caller's context.
    float gain = 0.5f;
    appendHeightGrid(mesh, scaledRipple, -2, -1, 2, 1, 4, 2, &gain);
    // Four by two cells need 5 * 3 = 15 vertices and give 8 faces, on top of the 4 vertices and 1
    // face of the first grid.
    ASSERT_EQ(mesh.vertices.count, 4 + 15);
    ASSERT_EQ(faceCount(mesh), 1 + 8);
    EXPECT_EQ(mesh.indices.items[4], 4);
    // The second corner of a face lies one row further on, which in this grid is five vertices
    // after the first.
    EXPECT_EQ(mesh.indices.items[5], 4 + 5);
    const Vertex& last = mesh.vertices.items[18];
    EXPECT_TRUE(near3(last.position, {2, 0.5f * (2 + 2), 1}));
    EXPECT_TRUE(near2(last.texCoord, {1, 0}));
}

}  // namespace
