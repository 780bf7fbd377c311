#include "core/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(TaskPool, ChunksShrinkToSingleRowsAtTheEnd) {
    struct Case {
        int32_t remaining, workers, rows;
    } cases[] = {
        {2048, 15, 16},  // at most 16 rows
        {512, 6, 16},
        {256, 15, 4},    // a quarter of an even share
        {120, 15, 2},
        {59, 15, 1},     // under four rows a worker: one at a time
        {5, 8, 1},
        {300, 200, 1},   // 128 workers at most
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskPoolChunkRows(c.remaining, c.workers), c.rows) << c.remaining << " " << c.workers;
}

struct Image {
    std::vector<float> pixels;
    TextureImage image;
    Image(int32_t w, int32_t h, int32_t channels) : pixels(size_t(w) * h * channels + 1, -7.0f) {
        image = {w, h, channels, pixels.data()};
    }
};

// A texel function of realistic shape: several channels from the coordinates and a table.
void pattern(const TexelContext& c, float* out) {
    const float* table = static_cast<const float*>(c.user);
    out[0] = std::sin(c.u * 17.0f) * std::cos(c.v * 11.0f);
    out[1] = table[(c.x + 3 * c.y) & 7];
    out[2] = c.u * c.v;
    for (int i = 3; i < kTexelScratch; ++i) out[i] = 99.0f;  // beyond channels: must not land
}

TEST(TaskPool, IdenticalImageForAnyWorkerCount) {
    const float table[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    Image reference(37, 23, 3);
    ASSERT_EQ(runPerTexel(TaskPool{1}, reference.image, pattern, table), 1);
    for (int32_t workers : {3, 15, 40}) {
        Image img(37, 23, 3);
        EXPECT_EQ(runPerTexel(TaskPool{workers}, img.image, pattern, table), workers);
        EXPECT_EQ(std::memcmp(img.pixels.data(), reference.pixels.data(),
                              reference.pixels.size() * sizeof(float)),
                  0)
            << workers << " workers";
    }
    // Exactly channels values per texel: the guard element after the image is untouched.
    EXPECT_EQ(reference.pixels.back(), -7.0f);
    EXPECT_FLOAT_EQ(reference.pixels[3 * (2 + 37 * 1) + 1], table[(2 + 3) & 7]);
}

struct Seen {
    std::atomic<int> texels{0};
};
Seen gSeen;

void recordContext(const TexelContext& c, float* out) {
    gSeen.texels.fetch_add(1, std::memory_order_relaxed);
    out[0] = c.u;
    out[1] = c.v;
    // The context's texel pointer is where this texel starts.
    out[2] = static_cast<float>(c.texel - static_cast<float*>(const_cast<void*>(c.user)));
    out[3] = static_cast<float>(c.width * 1000 + c.height);
}

TEST(TaskPool, ContextCoordinates) {
    Image img(64, 16, 4);
    gSeen.texels = 0;
    runPerTexel(TaskPool{4}, img.image, recordContext, img.pixels.data());
    EXPECT_EQ(gSeen.texels.load(), 64 * 16);
    const float* first = img.pixels.data();
    EXPECT_FLOAT_EQ(first[0], 0.5f / 64);
    EXPECT_FLOAT_EQ(first[1], 0.5f / 16);
    const float* last = first + 4 * (63 + 64 * 15);
    EXPECT_FLOAT_EQ(last[0], 1.0f - 0.5f / 64);
    EXPECT_FLOAT_EQ(last[1], 1.0f - 0.5f / 16);
    EXPECT_EQ(last[2], 4.0f * (63 + 64 * 15));
    EXPECT_EQ(last[3], 64016.0f);
}

void constantOne(const TexelContext&, float* out) { out[0] = 1.0f; }

TEST(TaskPool, TwoHundredProcessorsRun128WorkersAllJoined) {
    // 300 rows in chunks of one row over 128 workers; every texel is written on return.
    Image img(5, 300, 1);
    EXPECT_EQ(runPerTexel(TaskPool{200}, img.image, constantOne), 128);
    for (size_t i = 0; i + 1 < img.pixels.size(); ++i) ASSERT_EQ(img.pixels[i], 1.0f) << i;
}

TEST(TaskPool, WorkerCountClamped) {
    EXPECT_EQ(taskPoolWorkers(200), 128);
    EXPECT_EQ(taskPoolWorkers(128), 128);
    EXPECT_EQ(taskPoolWorkers(6), 6);
    EXPECT_EQ(taskPoolWorkers(0), 1);
}

// Each row is handed out exactly once, in chunks, whatever the workers and the height.
struct RowCounts {
    std::vector<std::atomic<int32_t>> seen;
    std::atomic<int32_t> calls{0};
    explicit RowCounts(int32_t rows) : seen(static_cast<size_t>(rows)) {}
};

void countRows(int32_t first, int32_t end, void* user) {
    auto* counts = static_cast<RowCounts*>(user);
    counts->calls.fetch_add(1, std::memory_order_relaxed);
    for (int32_t y = first; y < end; ++y) counts->seen[static_cast<size_t>(y)].fetch_add(1);
}

TEST(TaskPool, EveryRowOnceForAnyWorkerCount) {
    const struct {
        int32_t rows, processors, workers;
    } cases[] = {{1, 1, 1}, {1, 15, 15}, {7, 3, 3}, {2048, 15, 15}, {300, 200, 128}, {0, 4, 4}};
    for (const auto& c : cases) {
        RowCounts counts(c.rows);
        EXPECT_EQ(runPerRow(TaskPool{c.processors}, c.rows, countRows, &counts), c.workers);
        for (int32_t y = 0; y < c.rows; ++y)
            ASSERT_EQ(counts.seen[static_cast<size_t>(y)].load(), 1) << "row " << y << " of " << c.rows;
        // Chunks of the documented sizes: the claims are ordered by the shared counter, so
        // their number is fixed whatever the timing.
        int32_t chunks = 0;
        for (int32_t first = 0; first < c.rows; first += taskPoolChunkRows(c.rows - first, c.workers)) ++chunks;
        EXPECT_EQ(counts.calls.load(), chunks) << c.rows << " rows";
    }
}

TEST(TaskPool, DefaultPoolIsTheOneSet) {
    const TaskPool before = taskPoolDefault();
    EXPECT_GE(before.processors, 1);
    setDefaultTaskPool({3});
    EXPECT_EQ(taskPoolDefault().processors, 3);
    Image img(8, 8, 1);
    EXPECT_EQ(runPerTexel(img.image, constantOne), 3);
    EXPECT_EQ(img.pixels[63], 1.0f);
    setDefaultTaskPool({500});
    EXPECT_EQ(taskPoolDefault().processors, 128);
    setDefaultTaskPool(before);
}

}  // namespace
