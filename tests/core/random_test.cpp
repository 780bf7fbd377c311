/*
 * Pins the random draws, the byte hashes and the permutation table to exact values, so that a
 * change in their results fails here. A draw advances the state inside the Rng it is given, so
 * tests that compare a derived draw with a known one start again from state 0. The integer and
 * float hashes are compared with the same input written out as bytes. The table is checked both as
 * a compile-time constant and through its lookup functions.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Rng, FirstResultsFromStateZero) {
    Rng rng = {0};
    EXPECT_EQ(rngNext(rng), 38);
    EXPECT_EQ(rngNext(rng), 7719);
    EXPECT_EQ(rngNext(rng), 21238);
}

// From state 0 the underlying draw is 38, so below 10 it gives 8, and between 2 and 4 it gives 2 +
// 2 * 38 / 32767, about 2.0023.
TEST(Rng, DerivedDrawsFollowNext) {
    Rng a = {0}, b = {0};
    EXPECT_EQ(rngNextBelow(a, 10), 38 % 10);
    rngNext(b);
    Rng c = {0};
    float u = rngUnit(c);
    EXPECT_FLOAT_EQ(u, 38.0f / 32767.0f);
    Rng d = {0};
    EXPECT_FLOAT_EQ(rngRange(d, 2.0f, 4.0f), 2.0f + 2.0f * 38.0f / 32767.0f);
    Rng e = {0};
    float j = rngJitter(e);
    EXPECT_GE(j, 0.8f);
    EXPECT_LE(j, 1.2f);
    // 38 / 32767 is well below 0.5, and a chance of 0 never happens.
    Rng f = {0}, g = {0};
    EXPECT_TRUE(rngChance(f, 0.5f));
    EXPECT_FALSE(rngChance(g, 0.0f));
}

TEST(Rng, UnitReachesBothEnds) {
    // Find states whose next draw is 0 and 32767 (every 15-bit result occurs in the period).
    bool sawZero = false, sawOne = false;
    Rng rng = {12345};
    for (int i = 0; i < 1 << 20 && !(sawZero && sawOne); ++i) {
        float u = rngUnit(rng);
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        sawZero |= u == 0.0f;
        sawOne |= u == 1.0f;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

TEST(Hash, Fnv1a) {
    EXPECT_EQ(hashBytes(nullptr, 0), 2166136261u);
    EXPECT_EQ(hashBytes("a", 1), 0xE40C292Cu);  // published FNV-1a test vector
    EXPECT_EQ(hashBytes("foobar", 6), 0xBF9CF968u);
}

TEST(Hash, DoubleHashAndIntegerHashes) {
    uint32_t first = hashBytes("foobar", 6);
    // Low byte first, taken by shifts so that the order is the same on any host: 0xBF9CF968
    // becomes 68 F9 9C BF, and hashing those four bytes must equal hashData.
    uint8_t le[4] = {uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16),
                     uint8_t(first >> 24)};
    EXPECT_EQ(hashData("foobar", 6), hashBytes(le, 4));

    const uint8_t one[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(hashInt(0x12345678), hashData(one, 4));
    const uint8_t two[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(hashInts(-1, 2), hashData(two, 8));
    EXPECT_NE(hashInts(1, 2), hashInts(2, 1));
}

TEST(Hash, ToUnitStaysBelowOne) {
    // The top hash values would round to exactly 1 in f32.
    EXPECT_LT(hashUnitFromBits(0xFFFFFFFFu), 1.0f);
    // 2^32 - 128 lies halfway between the floats 2^32 - 256 and 2^32 and rounds to 2^32, so it is
    // the lowest input that a plain conversion would turn into 1.
    EXPECT_LT(hashUnitFromBits(0xFFFFFF80u), 1.0f);
    EXPECT_EQ(hashUnitFromBits(0), 0.0f);
    EXPECT_FLOAT_EQ(hashUnitFromBits(0x80000000u), 0.5f);
    for (int i = 0; i < 100000; ++i) {
        float f = static_cast<float>(i) * 0.37f - 1000.0f;
        float u = hashToUnit(f);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        float v = hashToUnit(Vec2{f, -f});
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
    // It hashes the float's bytes.
    float x = 1.5f;
    uint8_t bytes[4];
    std::memcpy(bytes, &x, 4);
    EXPECT_EQ(hashToUnit(x), hashUnitFromBits(hashData(bytes, 4)));
    EXPECT_NE(hashToUnit(Vec2{1, 2}), hashToUnit(Vec2{2, 1}));
}

TEST(Permutation, TableIsAConstantTheNoisesNeedNotGuard) {
    // A compile-time constant: a table built on first use would put a guarded call into every
    // noise evaluation again.
    constexpr int32_t first = kPermutationTable.entries[0], last = kPermutationTable.entries[255];
    EXPECT_EQ(permutationTable()[0], first);
    EXPECT_EQ(permutationTable()[255], last);
}

TEST(Permutation, SingleCycleThroughAllEntries) {
    const int32_t* table = permutationTable();
    bool used[256] = {};
    for (int i = 0; i < 256; ++i) {
        ASSERT_GE(table[i], 0);
        ASSERT_LT(table[i], 256);
        EXPECT_FALSE(used[table[i]]) << "value " << table[i] << " twice";
        used[table[i]] = true;
    }
    // Following the entries from 0 must take 256 steps to come back to 0; a shorter cycle stops
    // early. The limit ends the walk at 257 if a repeated entry leads into a loop that never
    // reaches 0.
    int x = 0, steps = 0;
    do {
        x = table[x];
        ++steps;
    } while (x != 0 && steps <= 256);
    EXPECT_EQ(steps, 256);
}

TEST(Permutation, LookupsWrapAndChain) {
    EXPECT_EQ(permutation(256 + 7), permutation(7));
    EXPECT_EQ(permutation(-1), permutation(255));
    EXPECT_EQ(permutation2(3, 4), permutation(permutation(3) + 4));
}

}  // namespace
