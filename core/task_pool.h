// Fork-and-join row-parallel loops for image generation and conversion. Each call runs one
// worker per processor of its pool (at most 128: the calling thread and threads started for
// the call); the workers take chunks of whole rows from a shared counter until all rows
// are done (so a band of cheap rows cannot leave a worker idle while another still works), and
// all are joined before the call returns. The result does not depend on the worker count:
// every row is computed by the same function. Core knows no operating system: the shell and
// the tools hand it the processor count.
#pragma once

#include <cstdint>

#include "core/texture_image.h"

// What a per-texel function sees. `user` is the caller's read-only parameter block (null when
// the function needs none).
struct TexelContext {
    float* texel;  // where texel (x, y) starts in the image
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
    float u;  // (x + 0.5) / width
    float v;  // (y + 0.5) / height
    const void* user;
};

constexpr int32_t kTexelScratch = 32;
constexpr int32_t kMaxWorkers = 128;

// Writes the texel's channels into out (kTexelScratch floats); the worker copies them into the
// image. Runs on several threads at once: it may read only data that does not change during
// the call and must keep no shared mutable state.
using TexelFunction = void (*)(const TexelContext& context, float* out);

// Does rows [firstRow, endRow) of the caller's work. Runs on several threads at once on
// disjoint ranges: it may write only what belongs to its rows.
using RowFunction = void (*)(int32_t firstRow, int32_t endRow, void* user);

// Workers for a processor count: clamped to 1..128.
int32_t taskPoolWorkers(int32_t processors);

// Rows a worker takes when `remaining` rows are left: a quarter of an even share, 1 to 16 rows.
// Chunks shrink to single rows towards the end, so the workers finish within about one row of
// each other (a row of an expensive recipe costs milliseconds), while early on the shared
// counter is touched rarely.
int32_t taskPoolChunkRows(int32_t remaining, int32_t workers);

// The loops' configuration: the processor count they split for.
struct TaskPool {
    int32_t processors;
};
// The pool of the calls that name none. The shell and the tools set it at start from the
// platform's usable processor count (the affinity mask, not the machine's count); until then
// it has std::thread::hardware_concurrency() processors (at least 1).
void setDefaultTaskPool(const TaskPool& pool);
TaskPool taskPoolDefault();

// Runs function over rows 0..rows-1; returns the number of workers once all have finished.
int32_t runPerRow(const TaskPool& pool, int32_t rows, RowFunction function, void* user);

// Fills every texel of the image; returns the number of workers once all have finished.
int32_t runPerTexel(const TaskPool& pool, TextureImage& image, TexelFunction function,
                    const void* user = nullptr);
// On the default pool.
int32_t runPerTexel(TextureImage& image, TexelFunction function, const void* user = nullptr);
