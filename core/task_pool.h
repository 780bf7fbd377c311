// Fork-and-join row-parallel loop for per-texel image generation. Each call starts one worker
// thread per processor (at most 128); the workers take chunks of a few whole rows from a shared
// counter until the image is done (so a band of cheap rows cannot leave a worker idle while
// another still works), and all are joined before the call returns. The result does not depend
// on the worker count: every texel is computed by the same function from its own coordinates.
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

// Processors this process may run on, queried once and kept (at least 1): on Linux the CPU
// affinity mask (a process inside a 2-core cpuset or under taskset gets 2), elsewhere the
// machine's logical processor count.
int32_t processorCount();
// The same, queried now (for the calling thread's mask).
int32_t queryProcessorCount();

// Workers for a processor count: clamped to 1..128.
int32_t taskPoolWorkers(int32_t processors);

// Rows a worker takes at a time: about eight chunks per worker, 1 to 16 rows each, so the
// last chunks finish close together while the shared counter is touched rarely.
int32_t taskPoolChunkRows(int32_t height, int32_t workers);

// The loop's configuration: the processor count it splits for. taskPoolDefault() uses the
// machine's; tests and benchmarks set other counts.
struct TaskPool {
    int32_t processors;
};
TaskPool taskPoolDefault();

// Fills every texel of the image; returns the number of workers once all have finished.
int32_t runPerTexel(const TaskPool& pool, TextureImage& image, TexelFunction function,
                    const void* user = nullptr);
// On all processors of the machine.
int32_t runPerTexel(TextureImage& image, TexelFunction function, const void* user = nullptr);
