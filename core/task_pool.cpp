#include "core/task_pool.h"

#include <atomic>
#include <thread>

#if defined(__linux__)
#include <sched.h>  // the affinity mask: the standard library only knows the machine's count
#endif

#include "core/memory.h"

namespace {

struct Job {
    TextureImage* image;
    TexelFunction function;
    const void* user;
    int32_t chunkRows;
    std::atomic<int32_t> nextRow;
};

void runRows(Job& job, int32_t firstRow, int32_t endRow, float* scratch, TexelContext& context) {
    TextureImage& image = *job.image;
    const int32_t width = image.width, channels = image.channels;
    const float fwidth = static_cast<float>(width), fheight = static_cast<float>(image.height);
    for (int32_t y = firstRow; y < endRow; ++y) {
        float* row = image.pixels + static_cast<size_t>(y) * width * channels;
        context.y = y;
        context.v = (static_cast<float>(y) + 0.5f) / fheight;
        for (int32_t x = 0; x < width; ++x) {
            float* texel = row + static_cast<size_t>(x) * channels;
            context.texel = texel;
            context.x = x;
            context.u = (static_cast<float>(x) + 0.5f) / fwidth;
            job.function(context, scratch);
            for (int32_t c = 0; c < channels; ++c) texel[c] = scratch[c];
        }
    }
}

void runWorker(Job* job) {
    const int32_t height = job->image->height;
    float scratch[kTexelScratch];
    TexelContext context;
    context.width = job->image->width;
    context.height = height;
    context.user = job->user;
    for (;;) {
        const int32_t first = job->nextRow.fetch_add(job->chunkRows, std::memory_order_relaxed);
        if (first >= height) return;
        const int32_t end = height - first < job->chunkRows ? height : first + job->chunkRows;
        runRows(*job, first, end, scratch, context);
    }
}

}  // namespace

int32_t queryProcessorCount() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int32_t>(n);
}

int32_t processorCount() {
    static const int32_t count = queryProcessorCount();
    return count;
}

int32_t taskPoolWorkers(int32_t processors) {
    if (processors < 1) return 1;
    if (processors > kMaxWorkers) return kMaxWorkers;
    return processors;
}

int32_t taskPoolChunkRows(int32_t height, int32_t workers) {
    const int32_t rows = height / (taskPoolWorkers(workers) * 8);
    return rows < 1 ? 1 : rows > 16 ? 16 : rows;
}

TaskPool taskPoolDefault() { return {processorCount()}; }

int32_t runPerTexel(const TaskPool& pool, TextureImage& image, TexelFunction function,
                    const void* user) {
    const int32_t n = taskPoolWorkers(pool.processors);
    Job job;
    job.image = &image;
    job.function = function;
    job.user = user;
    job.chunkRows = taskPoolChunkRows(image.height, n);
    job.nextRow.store(0, std::memory_order_relaxed);
    // Threads are constructed in place in raw storage: std::thread is not default-constructed
    // 128 times for nothing, and only the started ones are joined and destroyed.
    alignas(std::thread) unsigned char storage[kMaxWorkers * sizeof(std::thread)];
    std::thread* threads = reinterpret_cast<std::thread*>(storage);
    for (int32_t i = 0; i < n; ++i) new (threads + i) std::thread(runWorker, &job);
    for (int32_t i = 0; i < n; ++i) threads[i].join();
    destroyAll(threads, n);
    return n;
}

int32_t runPerTexel(TextureImage& image, TexelFunction function, const void* user) {
    return runPerTexel(taskPoolDefault(), image, function, user);
}
