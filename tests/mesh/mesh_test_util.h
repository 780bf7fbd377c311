// Shared helpers of the mesh tests: a small mesh fixture and vector comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "mesh/mesh.h"

// The tolerance is absolute and applies to each component by itself; 0 demands equality. A NaN
// component makes its comparison false and so counts as a mismatch.
inline ::testing::AssertionResult near3(Vec3 a, Vec3 b, float tolerance = 1e-5f) {
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z
                                         << ") is not (" << b.x << ", " << b.y << ", " << b.z
                                         << ")";
}

inline ::testing::AssertionResult near2(Vec2 a, Vec2 b, float tolerance = 1e-5f) {
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

// Walks the vertex as one run of floats: position 3, normal 3, tangent 4, texCoord 2. Adding or
// reordering fields means changing the count 12 with them.
inline bool finite(const Vertex& v) {
    const float* f = &v.position.x;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

inline Vertex vertexAt(Vec3 p, Vec2 uv = {0.0f, 0.0f}) {
    Vertex v = {};
    v.position = p;
    v.texCoord = uv;
    return v;
}

// The indices are absolute and are not checked against the vertex count, so a quad may name
// vertices that do not exist.
inline void appendQuad(Mesh& m, int32_t a, int32_t b, int32_t c, int32_t d) {
    appendIndex(m, a);
    appendIndex(m, b);
    appendIndex(m, c);
    appendIndex(m, d);
}

inline void expectIndices(const Mesh& m, std::initializer_list<int32_t> expected) {
    // A wrong count leaves this helper before the loop can read past the live indices. It does not
    // end the calling test, which carries on after the failure.
    ASSERT_EQ(m.indices.count, static_cast<int32_t>(expected.size()));
    int32_t i = 0;
    for (int32_t e : expected) {
        EXPECT_EQ(m.indices.items[i], e) << "index " << i;
        ++i;
    }
}

// Room for every operation the tests run, subdivide's 5000 output vertices included.
class MeshFixture : public ::testing::Test {
protected:
    // Used for vertices and indices alike. The largest result, five subdivisions of a box, needs
    // 6146 vertices and 4 * 6144 = 24576 indices.
    static constexpr int32_t kCapacity = 32768;
    void SetUp() override {
        createMesh(mesh, kCapacity, kCapacity);
        createMesh(other, kCapacity, kCapacity);
    }
    void TearDown() override {
        destroyMesh(mesh);
        destroyMesh(other);
    }
    Mesh mesh;
    Mesh other;
};
