/*
 * Runs a loop over rows on threads that live for a single call. runPerRow keeps a Job on its
 * stack, starts n - 1 threads in runWorker and enters runWorker itself; the workers claim disjoint
 * row ranges by advancing the job's shared counter. runPerTexel sits on top: it packs image and
 * function into a TexelJob and hands texelRows to runPerRow as the row function. Only the default
 * processor count outlives a call.
 */
#include "core/task_pool.h"

#include <atomic>
#include <thread>

#include "core/memory.h"

namespace {

int32_t machineProcessors() {
    const unsigned n = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when the count cannot be determined.
    return n == 0 ? 1 : static_cast<int32_t>(n);
}

std::atomic<int32_t> gDefaultProcessors{0};  // 0: not set yet

struct Job {
    RowFunction function;
    void* user;
    int32_t rows;
    int32_t workers;
    // First row nobody has claimed; claimed rows may still be in progress.
    std::atomic<int32_t> nextRow;
};

void runWorker(Job* job) {
    int32_t first = job->nextRow.load(std::memory_order_relaxed);
    while (first < job->rows) {
        const int32_t chunk = taskPoolChunkRows(job->rows - first, job->workers);
        // A failed exchange, spurious or lost to another worker, puts the current counter in
        // first, so the next pass sizes a new chunk from it. Relaxed order is enough: the counter
        // only hands out ranges, while thread start and join order the data.
        if (job->nextRow.compare_exchange_weak(first, first + chunk, std::memory_order_relaxed)) {
            job->function(first, first + chunk, job->user);
            first = job->nextRow.load(std::memory_order_relaxed);
        }
    }
}

struct TexelJob {
    TextureImage* image;
    TexelFunction function;
    const void* user;
};

void texelRows(int32_t firstRow, int32_t endRow, void* user) {
    const TexelJob& job = *static_cast<const TexelJob*>(user);
    TextureImage& image = *job.image;
    const int32_t width = image.width, channels = image.channels;
    const float fwidth = static_cast<float>(width), fheight = static_cast<float>(image.height);
    // Not cleared between texels, so the function must write each of the image's channels.
    float scratch[kTexelScratch];
    TexelContext context;
    context.width = width;
    context.height = image.height;
    context.user = job.user;
    for (int32_t y = firstRow; y < endRow; ++y) {
        float* row = image.pixels + static_cast<size_t>(y) * width * channels;
        context.y = y;
        // Samples lie at texel centres: a height of 4 gives v = 0.125, 0.375, 0.625, 0.875.
        context.v = (static_cast<float>(y) + 0.5f) / fheight;
        for (int32_t x = 0; x < width; ++x) {
            float* texel = row + static_cast<size_t>(x) * channels;
            context.texel = texel;
            context.x = x;
            context.u = (static_cast<float>(x) + 0.5f) / fwidth;
            job.function(context, scratch);
            // Until this copy the image still holds the texel's old value, which the function can
            // read through context.texel.
            for (int32_t c = 0; c < channels; ++c) texel[c] = scratch[c];
        }
    }
}

}  // namespace

int32_t taskPoolWorkers(int32_t processors) {
    if (processors < 1) return 1;
    if (processors > kMaxWorkers) return kMaxWorkers;
    return processors;
}

int32_t taskPoolChunkRows(int32_t remaining, int32_t workers) {
    // With 8 workers the divisor is 32: 1000 rows left give 31, cut to 16; 100 give 3; 20 give 0,
    // raised to 1 so that the counter always advances.
    const int32_t rows = remaining / (taskPoolWorkers(workers) * 4);
    return rows < 1 ? 1 : rows > 16 ? 16 : rows;
}

void setDefaultTaskPool(const TaskPool& pool) {
    // Clamping keeps the stored value at 1 or more, apart from the 0 that means not set.
    gDefaultProcessors.store(taskPoolWorkers(pool.processors), std::memory_order_relaxed);
}

TaskPool taskPoolDefault() {
    const int32_t n = gDefaultProcessors.load(std::memory_order_relaxed);
    return {n > 0 ? n : machineProcessors()};
}

int32_t runPerRow(const TaskPool& pool, int32_t rows, RowFunction function, void* user) {
    const int32_t n = taskPoolWorkers(pool.processors);
    Job job;
    job.function = function;
    job.user = user;
    job.rows = rows;
    job.workers = n;
    job.nextRow.store(0, std::memory_order_relaxed);
    // The calling thread is one of the workers (it would only wait otherwise). Threads are
    // constructed in place in raw storage: std::thread is not default-constructed 128 times
    // for nothing, and only the started ones are joined and destroyed.
    alignas(std::thread) unsigned char storage[kMaxWorkers * sizeof(std::thread)];
    std::thread* threads = reinterpret_cast<std::thread*>(storage);
    const int32_t started = n - 1;
    for (int32_t i = 0; i < started; ++i) new (threads + i) std::thread(runWorker, &job);
    // Returns once no row is left to claim; other workers may still be computing theirs, and they
    // use job, so the joins must come before the return.
    runWorker(&job);
    for (int32_t i = 0; i < started; ++i) threads[i].join();
    destroyAll(threads, started);
    return n;
}

int32_t runPerTexel(const TaskPool& pool, TextureImage& image, TexelFunction function,
                    const void* user) {
    TexelJob job = {&image, function, user};
    return runPerRow(pool, image.height, texelRows, &job);
}

int32_t runPerTexel(TextureImage& image, TexelFunction function, const void* user) {
    return runPerTexel(taskPoolDefault(), image, function, user);
}
