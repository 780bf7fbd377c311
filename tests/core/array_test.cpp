/*
 * Exercises the array helpers, the raw memory routines and two ways of constructing a run of
 * objects in place. The array fixture gives each test a fresh array with room for eight ints,
 * holding 10, 20, 30, 40, so one more append fits without new storage. The object test logs ids in
 * a global buffer and must reset the log and the id counter before each variant, because both
 * outlive a run.
 */
#include "core/array.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ArrayTest : ::testing::Test {
    Array<int32_t> a;
    void SetUp() override {
        arrayCreate(a, 8);
        for (int32_t v : {10, 20, 30, 40}) arrayAppend(a, v);
    }
    void TearDown() override { arrayRelease(a); }
};

TEST_F(ArrayTest, AppendKeepsAddresses) {
    int32_t* first = arrayItem(a, 0);
    arrayAppend(a, 50);
    EXPECT_EQ(arrayItem(a, 0), first);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(*arrayLast(a), 50);
}

TEST_F(ArrayTest, RemoveAtMovesLastIntoHole) {
    // Index 1 of {10, 20, 30, 40} is overwritten by the last item, giving {10, 40, 30}. Order is
    // not kept, so a forward loop that removes must look at the same index again.
    arrayRemoveAt(a, 1);
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a.items[0], 10);
    EXPECT_EQ(a.items[1], 40);
    EXPECT_EQ(a.items[2], 30);
}

TEST_F(ArrayTest, RemoveAtLastOnlyDecrements) {
    int32_t* third = arrayItem(a, 2);
    arrayRemoveAt(a, 3);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.items[0], 10);
    EXPECT_EQ(a.items[1], 20);
    EXPECT_EQ(a.items[2], 30);
    // The last item is found from the count, so after the decrement it is the former third slot,
    // at its old address.
    EXPECT_EQ(arrayLast(a), third);
}

TEST_F(ArrayTest, AssignFromEmptyCopiesNothing) {
    Array<int32_t> empty;
    arrayClear(empty);
    arrayAssignFrom(a, empty);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.items[0], 10);  // buffer untouched
}

TEST_F(ArrayTest, AssignFromCopiesIntoOwnBuffer) {
    Array<int32_t> other;
    arrayCreate(other, 2);
    arrayAppend(other, 7);
    arrayAppend(other, 8);
    // Saved before the assignment: a swap of buffers would pass the value checks but fail the
    // pointer check, and the two arrays would no longer each own their storage.
    int32_t* buffer = a.items;
    arrayAssignFrom(a, other);
    EXPECT_EQ(a.items, buffer);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.items[0], 7);
    EXPECT_EQ(a.items[1], 8);
    arrayRelease(other);
}

TEST(Array, ReleaseIsIdempotentAndKeepsCount) {
    Array<float> cleared;
    arrayClear(cleared);
    arrayRelease(cleared);  // nothing attached: nothing to free
    EXPECT_EQ(cleared.items, nullptr);

    Array<float> a;
    arrayCreate(a, 4);
    arrayAppend(a, 1.0f);
    arrayRelease(a);
    EXPECT_EQ(a.items, nullptr);
    // The count survives the release, so a non-zero count does not prove that storage is attached;
    // the null pointer does.
    EXPECT_EQ(a.count, 1);
    arrayRelease(a);  // a second free would abort under the allocator's checks
    EXPECT_EQ(a.items, nullptr);
}

TEST(Memory, FillCoversWordsAndTail) {
    // Lengths 0 to 11 reach an empty fill and every remainder of a 4- or 8-byte word. At least
    // five bytes past the fill keep 0x11 and expose an overrun.
    for (size_t length = 0; length <= 11; ++length) {
        uint8_t buffer[16];
        std::memset(buffer, 0x11, sizeof buffer);
        memoryFill(buffer, 0xAB, length);
        for (size_t i = 0; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], i < length ? 0xAB : 0x11) << "length " << length << " byte " << i;
    }
}

TEST(Memory, ZeroedAllocationAndCopy) {
    uint32_t* z = static_cast<uint32_t*>(heapAllocateZeroed(128, sizeof(uint32_t)));
    for (int i = 0; i < 128; ++i) ASSERT_EQ(z[i], 0u);
    uint32_t src[3] = {1, 2, 3};
    memoryCopy(z, src, sizeof src);
    EXPECT_EQ(z[2], 3u);
    // Only 12 bytes are copied, so the fourth word must still hold the allocation's zero.
    EXPECT_EQ(z[3], 0u);
    heapFree(z);
}

// Records the order of construction and destruction.
int gOrder[16];
int gOrderCount = 0;

struct Tracked {
    int id;
    static int next;
    Tracked() : id(next++) { gOrder[gOrderCount++] = id; }
    // The extra -1 keeps id 0 distinguishable: it logs 0 when built and -1 when destroyed.
    ~Tracked() { gOrder[gOrderCount++] = -id - 1; }
};
int Tracked::next = 0;

void constructRecord(void* p) {
    int* id = static_cast<int*>(p);
    *id = Tracked::next++;
    gOrder[gOrderCount++] = *id;
}
void destroyRecord(void* p) { gOrder[gOrderCount++] = -*static_cast<int*>(p) - 1; }

TEST(FixedObjects, DestroyedInReverseOrderOfConstruction) {
    struct Case {
        const char* name;
        void (*run)();
    } cases[] = {
        {"function table",
         [] {
             int block[3][2];  // 8-byte objects, the id in the first word
             constructObjects(block, 3, sizeof block[0], constructRecord);
             destroyObjects(block, 3, sizeof block[0], destroyRecord);
         }},
        {"typed",
         [] {
             // Raw bytes, because an array of Tracked would log its own constructions and
             // destructions.
             alignas(Tracked) unsigned char storage[3 * sizeof(Tracked)];
             Tracked* t = constructAll(reinterpret_cast<Tracked*>(storage), 3);
             destroyAll(t, 3);
         }},
    };
    for (const Case& c : cases) {
        gOrderCount = 0;
        Tracked::next = 0;
        c.run();
        // Ids 0, 1, 2 are built, then 2, 1, 0 are destroyed and log -3, -2, -1.
        const int want[] = {0, 1, 2, -3, -2, -1};
        ASSERT_EQ(gOrderCount, 6) << c.name;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(gOrder[i], want[i]) << c.name << " step " << i;
    }
}

}  // namespace
