#include "core/task_pool.h"

#include <thread>

#include "core/memory.h"

namespace {

struct WorkerParams {
    TextureImage* image;
    TexelFunction function;
    int32_t firstRow;
    int32_t endRow;
    const void* user;
};

void runWorker(const WorkerParams& p) {
    TextureImage& image = *p.image;
    const int32_t width = image.width, height = image.height, channels = image.channels;
    const float fwidth = static_cast<float>(width), fheight = static_cast<float>(height);
    float scratch[kTexelScratch];
    TexelContext context;
    context.width = width;
    context.height = height;
    context.user = p.user;
    for (int32_t y = p.firstRow; y < p.endRow; ++y) {
        float* row = image.pixels + static_cast<size_t>(y) * width * channels;
        context.y = y;
        context.v = (static_cast<float>(y) + 0.5f) / fheight;
        for (int32_t x = 0; x < width; ++x) {
            float* texel = row + static_cast<size_t>(x) * channels;
            context.texel = texel;
            context.x = x;
            context.u = (static_cast<float>(x) + 0.5f) / fwidth;
            p.function(context, scratch);
            for (int32_t c = 0; c < channels; ++c) texel[c] = scratch[c];
        }
    }
}

}  // namespace

int32_t processorCount() {
    static const int32_t count = [] {
        unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int32_t>(n);
    }();
    return count;
}

int32_t taskPoolWorkers(int32_t processors) {
    if (processors < 1) return 1;
    if (processors > kMaxWorkers) return kMaxWorkers;
    return processors;
}

RowBand taskPoolBand(int32_t height, int32_t workers, int32_t worker) {
    int32_t rows = height / workers;
    RowBand band;
    band.first = worker * rows;
    band.end = worker == workers - 1 ? height : (worker + 1) * rows;
    return band;
}

TaskPool taskPoolDefault() { return {processorCount()}; }

int32_t runPerTexel(const TaskPool& pool, TextureImage& image, TexelFunction function,
                    const void* user) {
    const int32_t n = taskPoolWorkers(pool.processors);
    WorkerParams params[kMaxWorkers];
    for (int32_t i = 0; i < n; ++i) {
        RowBand band = taskPoolBand(image.height, n, i);
        params[i] = {&image, function, band.first, band.end, user};
    }
    // Threads are constructed in place in raw storage: std::thread is not default-constructed
    // 128 times for nothing, and only the started ones are joined and destroyed.
    alignas(std::thread) unsigned char storage[kMaxWorkers * sizeof(std::thread)];
    std::thread* threads = reinterpret_cast<std::thread*>(storage);
    for (int32_t i = 0; i < n; ++i) new (threads + i) std::thread(runWorker, params[i]);
    for (int32_t i = 0; i < n; ++i) threads[i].join();
    destroyAll(threads, n);
    return n;
}

int32_t runPerTexel(TextureImage& image, TexelFunction function, const void* user) {
    return runPerTexel(taskPoolDefault(), image, function, user);
}
