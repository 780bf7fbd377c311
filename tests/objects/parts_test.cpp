// Shared architectural parts measured on their own.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/objects/objects.h"

namespace {

class Part : public ::testing::Test {
protected:
    void SetUp() override {
        createMesh(target, kScratchMeshCapacity, kScratchMeshCapacity);
        createMesh(scratch, kScratchMeshCapacity, kScratchMeshCapacity);
        target.needsCompaction = scratch.needsCompaction = false;
    }
    void TearDown() override {
        destroyMesh(target);
        destroyMesh(scratch);
    }
    Mesh target, scratch;
};

TEST_F(Part, PedestalIsTwoHighWithItsTopShrunk) {
    buildPedestal(target);
    const MeshBounds b = computeBounds(target);
    EXPECT_FLOAT_EQ(b.minimum.y, 0.0f);
    EXPECT_NEAR(b.maximum.y, 2.0f, 1e-6f);
    EXPECT_NEAR(b.maximum.x - b.minimum.x, 1.0f, 1e-6f);
    // The top face: the vertices at the greatest height.
    float lo = 1e9f, hi = -1e9f;
    for (int32_t i = 0; i < target.vertices.count; ++i) {
        const Vec3 p = target.vertices.items[i].position;
        if (p.y < b.maximum.y - 1e-6f) continue;
        lo = std::fmin(lo, p.x);
        hi = std::fmax(hi, p.x);
    }
    EXPECT_NEAR(hi - lo, 0.0616f, 1e-6f);
    // Unwelded: every index has its own vertex.
    EXPECT_EQ(target.vertices.count, target.indices.count);
}

TEST_F(Part, SteppedPlinthLevels) {
    const float height = appendSteppedPlinth(target, scratch, 3, 0.512f, 0.7f, 33.9f, 72.6f);
    EXPECT_FLOAT_EQ(height, 1.536f);
    // Five faces (no bottom) of four own vertices per level.
    ASSERT_EQ(target.vertices.count, 3 * 5 * 4);
    struct Level {
        float width, depth, bottom;
    };
    const Level levels[3] = {{33.9f, 72.6f, 0.0f}, {32.5f, 71.2f, 0.512f}, {31.1f, 69.8f, 1.024f}};
    for (const Level& level : levels) {
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        int32_t count = 0;
        for (int32_t i = 0; i < target.vertices.count; ++i) {
            const Vec3 p = target.vertices.items[i].position;
            // A level's vertices are those at its top height.
            if (std::fabs(p.y - (level.bottom + 0.512f)) > 1e-4f) continue;
            // The level above sits on this top; its own bottom corners share the height but
            // lie inside, so the extremes are this level's.
            ++count;
            x0 = std::fmin(x0, p.x);
            x1 = std::fmax(x1, p.x);
            z0 = std::fmin(z0, p.z);
            z1 = std::fmax(z1, p.z);
        }
        ASSERT_GT(count, 0);
        EXPECT_NEAR(x1 - x0, level.width, 1e-3f);
        EXPECT_NEAR(z1 - z0, level.depth, 1e-3f);
        // Centred on the base.
        EXPECT_NEAR((x0 + x1) / 2.0f, 33.9f / 2.0f, 1e-3f);
        EXPECT_NEAR((z0 + z1) / 2.0f, 72.6f / 2.0f, 1e-3f);
    }
}

TEST_F(Part, RailingBalusterCounts) {
    EXPECT_EQ(railingBalusterCount(8.0f, 0.4f), 30);
    EXPECT_EQ(railingBalusterCount(6.0f, 0.6f), 21);
    // Each baluster is a box of eight corners plus ten extrusions of four.
    appendRailing(target, scratch, 8.0f, 0.6f, 0.4f, 1.0f, 0.05f, false);
    const int32_t withoutEnd = target.vertices.count;
    clearMesh(target);
    appendRailing(target, scratch, 8.0f, 0.6f, 0.4f, 1.0f, 0.05f, true);
    buildPedestal(scratch);
    EXPECT_EQ(target.vertices.count - withoutEnd, scratch.vertices.count);
    EXPECT_EQ(withoutEnd, 30 * (8 + 40) + scratch.vertices.count + 2 * 24);
}

TEST_F(Part, SkippedHouseTakesOneDraw) {
    // From seed 0 the first draw is 38, below 0.2 of 32767: the house is left out.
    Rng rng = {0};
    appendHouse(target, scratch, rng, 11.0f, 3.0f, 4.0f);
    EXPECT_EQ(target.vertices.count, 0);
    Rng oneDraw = {0};
    rngNext(oneDraw);
    EXPECT_EQ(rng.state, oneDraw.state);

    // The next draw (7719) keeps the house: three sizes and the roof choice follow.
    appendHouse(target, scratch, rng, 11.0f, 3.0f, 4.0f);
    EXPECT_GT(target.vertices.count, 0);
    // Keep test, three sizes, roof choice; a gable adds the ridge-width draw.
    Rng flatRoof = oneDraw;
    for (int i = 0; i < 5; ++i) rngNext(flatRoof);
    Rng gable = flatRoof;
    rngNext(gable);
    EXPECT_TRUE(rng.state == flatRoof.state || rng.state == gable.state);
    const MeshBounds b = computeBounds(target);
    EXPECT_GE(b.maximum.x - b.minimum.x, 0.8f * 11.0f - 1e-4f);
    EXPECT_LE(b.maximum.x - b.minimum.x, 1.2f * 1.1f * 11.0f + 1e-4f);
}

}  // namespace
