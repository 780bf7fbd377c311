// Every mesh slot: builds within the pool and the output capacity, finite attributes, the same
// bytes on every build, the vertex layout of its row, and the counts and extents the objects
// are designed with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/objects/objects.h"

namespace {

// Holds what one build produced, copied out of the output mesh so that it outlives that mesh. Two
// builds can then be held side by side and compared, as the repeatability and partition tests do.
struct Built {
    std::vector<Vertex> vertices;
    std::vector<int32_t> indices;
    int32_t scratchTaken = 0;
    bool needsCompaction = false;
};

// The pool is static, created once per suite rather than per test, so successive builds run on the
// same pool object. Tests reach it only through build(), which resets it first; that keeps them
// independent of the order they run in.
class SlotBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pool_ = new MeshPool;
        createMeshPool(*pool_);
    }
    static void TearDownTestSuite() {
        destroyMeshPool(*pool_);
        delete pool_;
        pool_ = nullptr;
    }

    // Runs the slot's builder as the loader does (fresh output mesh, pool reset).
    static Built build(int32_t slot) {
        Mesh output;
        createMesh(output, kOutputMeshCapacity, kOutputMeshCapacity);
        // Cleared here so that a true value after the builder has run comes from the build itself.
        // FaceRemovalMarksCompaction depends on this.
        output.needsCompaction = false;
        resetPool(*pool_);
        meshTableRow(slot).builder(output, *pool_);
        Built b;
        // Read before the next build() resets the pool. The assigns below likewise have to come
        // before destroyMesh, since they copy from the mesh's own arrays.
        b.scratchTaken = pool_->taken;
        b.needsCompaction = output.needsCompaction;
        b.vertices.assign(output.vertices.items, output.vertices.items + output.vertices.count);
        b.indices.assign(output.indices.items, output.indices.items + output.indices.count);
        destroyMesh(output);
        return b;
    }

    // Needs at least one vertex: the box starts as the first vertex's position and grows from
    // there. Starting from zero instead would wrongly pull the origin into objects that lie away
    // from it, such as slot 27, whose x begins at 26.
    static MeshBounds bounds(const Built& b) {
        MeshBounds r = {b.vertices[0].position, b.vertices[0].position};
        for (const Vertex& v : b.vertices) {
            r.minimum = {std::fmin(r.minimum.x, v.position.x), std::fmin(r.minimum.y, v.position.y),
                         std::fmin(r.minimum.z, v.position.z)};
            r.maximum = {std::fmax(r.maximum.x, v.position.x), std::fmax(r.maximum.y, v.position.y),
                         std::fmax(r.maximum.z, v.position.z)};
        }
        return r;
    }

    static MeshPool* pool_;
};

MeshPool* SlotBuild::pool_ = nullptr;

class EverySlot : public SlotBuild, public ::testing::WithParamInterface<int32_t> {};

// Walks the vertex as twelve consecutive floats starting at position.x, so it relies on the
// attributes following one another without gaps. If Vertex gains or loses a float, the 12 has to
// change with it.
bool finite(const Vertex& v) {
    const float* f = &v.position.x;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

TEST_P(EverySlot, BuildsWithinLimitsFiniteAndIdenticalTwice) {
    const int32_t slot = GetParam();
    const Built first = build(slot);
    ASSERT_GT(first.vertices.size(), 0u);
    EXPECT_LE(first.scratchTaken, kScratchMeshCount);
    EXPECT_LE(first.vertices.size(), size_t(kOutputMeshCapacity));
    EXPECT_LE(first.indices.size(), size_t(kOutputMeshCapacity));
    // Indices come in groups of four, one group per face, so a remainder would mean a broken face.
    ASSERT_EQ(first.indices.size() % 4, 0u);
    ASSERT_GT(first.indices.size(), 0u);
    // The sign is tested before the cast to size_t, so a negative index is reported as itself and
    // not as a huge unsigned number.
    for (int32_t i : first.indices) {
        ASSERT_GE(i, 0);
        ASSERT_LT(size_t(i), first.vertices.size());
    }
    for (size_t i = 0; i < first.vertices.size(); ++i)
        ASSERT_TRUE(finite(first.vertices[i])) << "vertex " << i;

    // The second build runs on the pool the first one has just used, so state that leaks through a
    // reset can show up as a difference. The sizes are asserted first because both memcmp lengths
    // are taken from the first build.
    const Built second = build(slot);
    ASSERT_EQ(second.vertices.size(), first.vertices.size());
    ASSERT_EQ(second.indices.size(), first.indices.size());
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different
    // here.
    EXPECT_EQ(std::memcmp(first.vertices.data(), second.vertices.data(),
                          first.vertices.size() * sizeof(Vertex)), 0);
    EXPECT_EQ(std::memcmp(first.indices.data(), second.indices.data(),
                          first.indices.size() * sizeof(int32_t)), 0);
}

TEST_P(EverySlot, RowLayoutMatchesItsAttributes) {
    const MeshTableRow& row = meshTableRow(GetParam());
    ASSERT_NE(row.builder, nullptr);
    const int32_t slot = GetParam();
    // The slot list is written out by hand, so moving a slot to the other layout means changing it
    // here too. Slots 0, 4 and 8 are also the ones checked below for zero tangents.
    const bool compact = slot == 0 || slot == 4 || slot == 6 || slot == 8;
    EXPECT_EQ(row.layout, compact ? VertexLayout::Compact : VertexLayout::Full);
    EXPECT_EQ(row.attributeCount, compact ? 3 : 4);
    EXPECT_EQ(row.vertexStride, vertexStride(row.layout));
}

// Range excludes its end, so the slots run from 0 to kMeshSlotCount - 1. The name generator makes
// a failure read as Slot7 instead of a bare parameter index.
INSTANTIATE_TEST_SUITE_P(Slots, EverySlot, ::testing::Range(0, kMeshSlotCount),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Slot" + std::to_string(info.param);
                         });

bool zero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The comparison is exact, with no tolerance: these attributes must be zero, not merely small.
TEST_F(SlotBuild, UnlitDiscsKeepZeroNormalsAndTangents) {
    for (int32_t slot : {0, 8}) {
        const Built b = build(slot);
        for (const Vertex& v : b.vertices) {
            ASSERT_TRUE(zero(v.normal)) << "slot " << slot;
            ASSERT_TRUE(zero(xyz(v.tangent)) && v.tangent.w == 0.0f) << "slot " << slot;
        }
    }
}

TEST_F(SlotBuild, Slot4HasNormalsButNoTangents) {
    const Built b = build(4);
    for (const Vertex& v : b.vertices) {
        ASSERT_NEAR(length(v.normal), 1.0f, 1e-4f);
        ASSERT_TRUE(zero(xyz(v.tangent)) && v.tangent.w == 0.0f);
    }
}

TEST_F(SlotBuild, LitSlotsHaveUnitNormalsAndTangents) {
    // Slots whose every vertex lies on a face with area and texture coordinates.
    for (int32_t slot : {5, 9, 11, 12, 19, 27, 34, 35, 38}) {
        const Built b = build(slot);
        for (const Vertex& v : b.vertices) {
            ASSERT_NEAR(length(v.normal), 1.0f, 1e-4f) << "slot " << slot;
            ASSERT_NEAR(length(xyz(v.tangent)), 1.0f, 1e-3f) << "slot " << slot;
            // The w component is the handedness sign used to rebuild the bitangent, so only
            // exactly 1 or -1 will do, while the lengths above are allowed rounding error.
            ASSERT_TRUE(v.tangent.w == 1.0f || v.tangent.w == -1.0f) << "slot " << slot;
        }
    }
}

TEST_F(SlotBuild, TerrainGrids) {
    struct Case {
        int32_t slot, side;
    };
    // Neighbouring cells share their corner vertices. A side of 251 gives 251 * 251 = 63001
    // vertices but 250 * 250 = 62500 faces; a side of 201 gives 40401 and 40000.
    for (Case c : {Case{34, 251}, Case{12, 201}, Case{26, 201}}) {
        const Built b = build(c.slot);
        EXPECT_EQ(b.vertices.size(), size_t(c.side * c.side)) << "slot " << c.slot;
        EXPECT_EQ(b.indices.size() / 4, size_t((c.side - 1) * (c.side - 1))) << "slot " << c.slot;
    }
}

// Extents that follow from the chains' sizes, scales and placements.
TEST_F(SlotBuild, DesignedExtents) {
    struct Case {
        int32_t slot;
        Vec3 lo, hi;
        float tolerance;
    };
    // A y range of -1e9 to 1e9 marks a slot whose height is not checked, as for the terrain slots
    // 34 and 12; the test on lo.y in the loop skips both y comparisons for them.
    const Case cases[] = {
        {0, {-512, 0, -512}, {512, 0, 512}, 1e-3f},
        {8, {-8, 0, -8}, {8, 0, 8}, 1e-4f},
        {9, {-2, 0, -2}, {2, 23.375f, 2}, 1e-4f},
        {27, {26, 4, 47}, {47, 4.06f, 80}, 1e-4f},
        {28, {-3.8f, 0, -3.8f}, {3.8f, 0.05f, 3.8f}, 1e-4f},
        {34, {-200, -1e9f, -150}, {400, 1e9f, 450}, 1e-3f},
        {12, {0, -1e9f, 0}, {1500, 1e9f, 1500}, 1e-3f},
        {24, {0, 0, 0}, {72.9615f, 33.98625f, 127.4445f}, 1e-3f},
    };
    for (const Case& c : cases) {
        const MeshBounds r = bounds(build(c.slot));
        EXPECT_NEAR(r.minimum.x, c.lo.x, c.tolerance) << "slot " << c.slot;
        EXPECT_NEAR(r.minimum.z, c.lo.z, c.tolerance) << "slot " << c.slot;
        EXPECT_NEAR(r.maximum.x, c.hi.x, c.tolerance) << "slot " << c.slot;
        EXPECT_NEAR(r.maximum.z, c.hi.z, c.tolerance) << "slot " << c.slot;
        if (c.lo.y > -1e8f) {
            EXPECT_NEAR(r.minimum.y, c.lo.y, c.tolerance) << "slot " << c.slot;
            EXPECT_NEAR(r.maximum.y, c.hi.y, c.tolerance) << "slot " << c.slot;
        }
    }
}

// The arcade is 13 bays of the first tier and 38 of the second, each bay a pier of D narrowing
// steps, the flaring steps and a cap, unwelded (four vertices per face).
TEST_F(SlotBuild, ArcadeTiersAreMadeOfTheirBays) {
    // A bay has six faces to begin with and four more for each step and for the cap. The first
    // tier gives 4 * (6 + 4 * 45) = 744 vertices a bay and the second 4 * (6 + 4 * 12) = 216, so
    // the total is 13 * 744 + 38 * 216 = 17880.
    const auto bayVertices = [](int32_t narrowing, int32_t flaring) {
        return 4 * (6 + 4 * (narrowing + flaring + 1));
    };
    const ArcadeShape lower = arcadeShape(9, 68, 3, 4, 6, 20, 0.3f, 10);
    const ArcadeShape upper = arcadeShape(7, 12, 2, 1.8f, 1.8f, 6.6666665f, 0.5f, 5);
    EXPECT_EQ(lower.narrowingSteps, 34);
    EXPECT_EQ(lower.flaringSteps, 10);
    EXPECT_EQ(lower.bays, 13);
    EXPECT_EQ(upper.narrowingSteps, 6);
    EXPECT_EQ(upper.bays, 38);
    const Built b = build(23);
    EXPECT_EQ(b.vertices.size(), size_t(lower.bays * bayVertices(34, 10) +
                                        upper.bays * bayVertices(6, 5)));
    // First tier hangs from y = -12 down to -80; bays span z = -125 - 10 .. 115 + 10.
    const MeshBounds r = bounds(b);
    EXPECT_NEAR(r.maximum.y, 0.0f, 1e-4f);
    EXPECT_NEAR(r.minimum.z, -135.0f, 1e-3f);
}

// Slot 29's pickets stand out above its pedestals: 30 of them, evenly 0.25 apart.
TEST_F(SlotBuild, RailingHasThirtyBalusters) {
    EXPECT_EQ(railingBalusterCount(8.0f, 0.4f), 30);
    const Built b = build(29);
    std::vector<float> tips;
    for (const Vertex& v : b.vertices) {
        if (v.position.y < 0.9f) continue;
        bool known = false;
        // Vertices within 0.1 in x count as the same picket. That is less than half the 0.25
        // spacing, so neighbours are not merged. The value kept is the first vertex met, not the
        // picket's centre, which is why the end positions below get a tolerance of 0.05.
        for (float x : tips) known = known || std::fabs(x - v.position.x) < 0.1f;
        if (!known) tips.push_back(v.position.x);
    }
    ASSERT_EQ(tips.size(), 30u);
    float lo = tips[0], hi = tips[0];
    for (float x : tips) {
        lo = std::fmin(lo, x);
        hi = std::fmax(hi, x);
    }
    // The row is centred on the length of 8: 0.375 + 29 * 0.25 = 7.625, which leaves 0.375 at both
    // ends.
    EXPECT_NEAR(lo, 0.375f, 0.05f);
    EXPECT_NEAR(hi, 7.625f, 0.05f);
}

TEST_F(SlotBuild, FaceRemovalMarksCompaction) {
    // The detail sets and the hull drop faces; a plain turned object drops none.
    EXPECT_TRUE(build(2).needsCompaction);
    EXPECT_TRUE(build(3).needsCompaction);
    EXPECT_TRUE(build(1).needsCompaction);
    EXPECT_FALSE(build(11).needsCompaction);
}

// Detail sets A and B split the same faces: A keeps what B removes.
TEST_F(SlotBuild, DetailSetsPartitionTheFaces) {
    const Built a = build(2), b = build(3);
    // Vertex counts match although the faces differ, because dropping a face takes out its indices
    // and leaves its vertices in the builder's output. Only the index counts can therefore show
    // the split.
    EXPECT_EQ(a.vertices.size(), b.vertices.size());
    EXPECT_GT(a.indices.size(), 0u);
    EXPECT_GT(b.indices.size(), 0u);
    const size_t total = a.indices.size() + b.indices.size();
    // Every part is a box of six faces; the copies add up to 44 faces.
    EXPECT_EQ(total / 4, 44u);
    for (size_t k = 0; k < b.indices.size(); k += 4) {
        // Both flags are narrowed over all four corners, so a face passes only if its corners
        // agree on one direction. Up and down both count as vertical, but forward means positive z
        // only: a face looking along -z fails.
        bool vertical = true, forward = true;
        for (size_t c = 0; c < 4; ++c) {
            const Vec3 n = b.vertices[size_t(b.indices[k + c])].normal;
            vertical = vertical && std::fabs(n.y) >= 0.8f;
            forward = forward && n.z >= 0.8f;
        }
        EXPECT_TRUE(vertical || forward);
    }
}

}  // namespace
