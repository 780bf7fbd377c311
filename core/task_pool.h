// Fork-and-join row-parallel loop for per-texel image generation. Each call starts one worker
// thread per processor (at most 128), gives each a band of whole rows (the last also takes the
// remainder) and joins them all before returning. The result does not depend on the worker
// count: every texel is computed by the same function from its own coordinates.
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

// Logical processors of the machine, queried once and kept (at least 1).
int32_t processorCount();

// Workers for a processor count: clamped to 1..128.
int32_t taskPoolWorkers(int32_t processors);

// Rows [first, end) of worker i among n: height / n each, the last up to height.
struct RowBand {
    int32_t first;
    int32_t end;
};
RowBand taskPoolBand(int32_t height, int32_t workers, int32_t worker);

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
