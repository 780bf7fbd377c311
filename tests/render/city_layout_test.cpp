// The city layout without a GPU: the queue that queueCity fills, told apart by the mesh slot and
// texture set of every item.
#include <gtest/gtest.h>

#include <vector>

#include "city_fixture.h"
#include "render/scenes/city_set.h"

namespace {

constexpr float kEps = 1e-3f;

RigidTransform T(float x, float y, float z) { return rigidFromTranslation({x, y, z}); }
RigidTransform Ry(float a) { return rigidFromAxisAngle(a, 0.0f, 1.0f, 0.0f); }
RigidTransform operator*(RigidTransform a, const RigidTransform& b) { return compose(a, b); }

class CityLayout : public MarkedTables {
protected:
    void SetUp() override {
        MarkedTables::SetUp();
        initCitySet(set, programs);
    }
    static void expectPlacement(const Mat4& m, const RigidTransform& expected) {
        const Mat4 e = toMatrix(expected);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], e.m[i], kEps) << "element " << i;
    }
    bool hasUniform(int32_t item, const char* name) const { return uniformOf(item, name) != nullptr; }

    CitySet set;
};

// An Rng whose next draw (rngChance's value) lies in [lo, hi).
Rng rngWithNextDraw(float lo, float hi) {
    for (uint32_t seed = 0;; ++seed) {
        Rng probe{seed};
        const float v = rngRange(probe, 0.0f, 1.0f);
        if (v >= lo && v < hi) return Rng{seed};
    }
}

Rng advanced(Rng rng, int32_t draws) {
    for (int32_t i = 0; i < draws; ++i) rngNext(rng);
    return rng;
}

TEST_F(CityLayout, MaterialsOfTheSet) {
    struct Row {
        const SurfaceMaterial* material;
        int32_t program, set;
        float parallax;
    } rows[] = {{&set.baseMaterial, 16, 9, 0.0125f},  {&set.trimMaterial, 16, 10, 0.02f},
                {&set.greenMaterial, 16, 11, 0.02f},  {&set.stoneMaterial, 16, 7, 0.02f},
                {&set.glowMaterial, 23, 12, 0.0f},    {&set.blockMaterial, 16, 13, 0.025f}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.material->colourProgram.index, 1000 + r.program);
        EXPECT_EQ(r.material->shadowProgram.index, 1017);
        EXPECT_EQ(r.material->albedo.texture.index, 100 * r.set);
        EXPECT_FLOAT_EQ(r.material->parallaxScale, r.parallax);
    }
}

TEST_F(CityLayout, CentreStaircaseArcadesAndBaseInQueueOrder) {
    const RigidTransform b = T(350.0f, -1.5f, -50.0f);
    queueCity(set, queue, b);

    // The central block, its glowing posts (with the noise table), the plants and columns on it,
    // the staircase.
    const int32_t headSlots[] = {24, 25, 21, 22, 22, 20};
    const int32_t headSets[] = {7, 12, 11, 11, 11, 7};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(slotOf(i), headSlots[i]) << "item " << i;
        EXPECT_EQ(textureSetOf(i), headSets[i]) << "item " << i;
    }
    EXPECT_EQ(programOf(1), 23);
    EXPECT_TRUE(hasUniform(1, "_V"));
    EXPECT_FALSE(hasUniform(0, "_V"));
    const RigidTransform centre = b * T(33.0f, 61.5f, 80.0f) * Ry(kPi);
    expectPlacement(queue->models[0], centre);
    expectPlacement(queue->models[1], centre);
    EXPECT_NEAR(queue->models[0].m[12], 383.0f, kEps);
    EXPECT_NEAR(queue->models[0].m[13], 60.0f, kEps);
    EXPECT_NEAR(queue->models[0].m[14], 30.0f, kEps);
    expectPlacement(queue->models[5], b * T(-40.0f, 0.25f, 190.0f) * Ry(-0.2617994f));

    // Seven arcades on a circle of 550 and the base last.
    const int32_t n = queue->count;
    const RigidTransform p = b * T(0.0f, -0.25f, 0.0f);
    for (int32_t i = 0; i < kCityArcades; ++i) {
        const int32_t item = n - 1 - kCityArcades + i;
        EXPECT_EQ(slotOf(item), 23);
        EXPECT_EQ(textureSetOf(item), 13);
        expectPlacement(queue->models[item], p * Ry(static_cast<float>(i) * 2.0f * kPi / 7.0f) *
                                                 T(0.0f, 0.0f, 550.0f));
    }
    EXPECT_EQ(slotOf(n - 1), 19);
    EXPECT_EQ(textureSetOf(n - 1), 9);
    expectPlacement(queue->models[n - 1], b * T(0.0f, -0.1f, 0.0f));
    EXPECT_LT(n, kDrawQueueCapacity / 2);  // room for the rest of scene 7
}

TEST_F(CityLayout, OuterBlockTwelveIsAlwaysATurnedTemple) {
    // The same under any placement: the temple does not depend on the draws.
    for (const RigidTransform& b : {T(350.0f, -1.5f, -50.0f), T(0.0f, 0.0f, 0.0f) * Ry(1.0f)}) {
        queueReset(queue);
        queueCity(set, queue, b);
        const RigidTransform k = b * T(0.0f, -0.25f, 0.0f) *
                                 Ry(12.0f * 2.0f * kPi / 18.0f) * T(310.0f, 0.0f, 0.0f);
        const RigidTransform temple = k * T(20.0f, 0.0f, -40.0f) * Ry(kPi / 4.0f);
        int32_t found = 0;
        for (int32_t item : itemsOfSlot(14)) {
            if (!samePlacement(queue->models[item], temple)) continue;
            ++found;
            EXPECT_EQ(slotOf(item + 1), 15);
            EXPECT_EQ(textureSetOf(item + 1), 10);  // the posts in the trim material
            EXPECT_TRUE(samePlacement(queue->models[item + 1], temple));
        }
        EXPECT_EQ(found, 1);
    }
}

TEST_F(CityLayout, SameLayoutEveryFrame) {
    queueCity(set, queue, T(1.0f, 2.0f, 3.0f));
    std::vector<int32_t> first;
    for (int32_t i = 0; i < queue->count; ++i) first.push_back(slotOf(i));
    queueReset(queue);
    queueCity(set, queue, T(1.0f, 2.0f, 3.0f));
    std::vector<int32_t> second;
    for (int32_t i = 0; i < queue->count; ++i) second.push_back(slotOf(i));
    EXPECT_EQ(first, second);
    // Every block leaves its village or a temple.
    EXPECT_EQ(itemsOfSlot(18).size() + itemsOfSlot(14).size(),
              static_cast<size_t>(kCityInnerBlocks + kCityOuterBlocks));
    EXPECT_EQ(itemsOfSlot(14).size(), itemsOfSlot(15).size());
}

TEST_F(CityLayout, TempleBlocksMakeNoFurtherDraws) {
    const RigidTransform k = T(10.0f, 0.0f, 5.0f) * Ry(0.5f);
    // Flagged: no draw at all, turned by a quarter of pi.
    Rng rng{1234};
    queueCityBlock(set, queue, k, rng, true, true);
    EXPECT_EQ(rng.state, 1234u);
    ASSERT_EQ(queue->count, 2);
    EXPECT_EQ(slotOf(0), 14);
    EXPECT_EQ(slotOf(1), 15);
    expectPlacement(queue->models[0], k * T(20.0f, 0.0f, -40.0f) * Ry(kPi / 4.0f));

    // By the first draw: one draw, not turned.
    queueReset(queue);
    rng = rngWithNextDraw(0.0f, 0.01f);
    const Rng start = rng;
    queueCityBlock(set, queue, k, rng, true, false);
    EXPECT_EQ(rng.state, advanced(start, 1).state);
    ASSERT_EQ(queue->count, 2);
    EXPECT_EQ(slotOf(0), 14);
    expectPlacement(queue->models[1], k * T(30.0f, 0.0f, -40.0f));
}

TEST_F(CityLayout, OrdinaryBlockDrawsThePlatformOnlyInTheRing) {
    const RigidTransform k = T(-7.0f, 1.0f, 2.0f);
    for (bool ring : {false, true}) {
        queueReset(queue);
        Rng rng = rngWithNextDraw(0.5f, 1.0f);
        const Rng start = rng;
        queueCityBlock(set, queue, k, rng, ring, false);
        // Temple test, (platform,) railings, vessels, pedestal.
        EXPECT_EQ(rng.state, advanced(start, ring ? 5 : 4).state) << "ring " << ring;
        EXPECT_EQ(slotOf(0), 18);
        expectPlacement(queue->models[0], k);
        EXPECT_TRUE(itemsOfSlot(14).empty());
        if (!ring) {
            EXPECT_TRUE(itemsOfSlot(10).empty());
        }
        // The draws decide the rest; whatever is there sits at its place in the block.
        for (int32_t item : itemsOfSlot(9)) expectPlacement(queue->models[item], k * T(103.0f, 0.0f, 13.0f));
        for (int32_t item : itemsOfSlot(10)) expectPlacement(queue->models[item], k * T(90.0f, 0.0f, 72.0f));
        for (int32_t item : itemsOfSlot(17)) expectPlacement(queue->models[item], k * T(80.0f, 2.55f, 20.0f));
        EXPECT_EQ(itemsOfSlot(16).size() % 2, 0u);  // railings come in pairs
        EXPECT_EQ(itemsOfSlot(11).size(), itemsOfSlot(17).size());
    }
}

}  // namespace
