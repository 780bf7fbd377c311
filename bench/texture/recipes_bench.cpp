// Generation time of every texture recipe at "Medium" and "High", on one worker and on all
// processors. Each run reports the per-texel pass and the post pass (both by rows on the
// workers) separately; the summary at the end gives per-recipe and total speed-ups.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/task_pool.h"
#include "platform/platform.h"
#include "texture/image.h"
#include "texture/recipes.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* kQualityNames[3] = {"low", "medium", "high"};
// Indexed by quality like kQualityNames. Each pair goes unchanged to both createRecipeImage and
// recipeSize, so the reported size belongs to the image that was timed.
const int32_t kQualityFactors[3][2] = {{1, 2}, {1, 1}, {2, 1}};

// Seconds of the last run per [quality][recipe][0 one worker, 1 all], for the summary.
double gSeconds[3][kTextureRecipeCount][2];

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Times one recipe with a pool of its own, so the worker count comes from the argument and not
// from the default pool.
void generate(benchmark::State& state, int32_t quality, int32_t recipe, int32_t workers) {
    const TextureRecipe& r = kTextureRecipes[recipe];
    const TaskPool pool = {workers};
    double texelSeconds = 0, postSeconds = 0;
    for (auto _ : state) {
        TextureImage image =
            createRecipeImage(recipe, kQualityFactors[quality][0], kQualityFactors[quality][1]);
        const Clock::time_point t0 = Clock::now();
        runPerTexel(pool, image, r.function);
        const Clock::time_point t1 = Clock::now();
        // A recipe with neither post pass falls through both tests, which leaves post_ms close to
        // zero.
        if (r.post == PostPass::Normal) normalPass(image, r.strength, pool);
        if (r.post == PostPass::Gradient) gradientPass(image, pool);
        const Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(image.pixels[0]);
        destroyTextureImage(image);
        // The registration uses manual time, so this value is the iteration's result: both passes
        // count, while creating and freeing the image do not.
        state.SetIterationTime(seconds(t0, t2));
        texelSeconds += seconds(t0, t1);
        postSeconds += seconds(t1, t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["texel_ms"] = 1000 * texelSeconds / n;
    state.counters["post_ms"] = 1000 * postSeconds / n;
    state.counters["size"] = recipeSize(recipe, kQualityFactors[quality][0], kQualityFactors[quality][1]);
    // Slot 0 is the one-worker run. The mean per iteration is stored, so runs with different
    // iteration counts compare directly.
    gSeconds[quality][recipe][workers == 1 ? 0 : 1] = (texelSeconds + postSeconds) / n;
}

void summary(int32_t quality) {
    double one = 0, all = 0;
    std::printf("\n%s quality, 1 worker vs %d:\n", kQualityNames[quality], taskPoolDefault().processors);
    std::printf("recipe      1 worker (ms)   all (ms)   speed-up\n");
    for (int32_t k = 0; k < kTextureRecipeCount; ++k) {
        const double a = gSeconds[quality][k][0], b = gSeconds[quality][k][1];
        one += a;
        all += b;
        // A run left out by the benchmark filter keeps its initial 0, and the guard then prints
        // 0.00 instead of dividing by zero.
        std::printf("%6d %18.1f %10.1f %10.2f\n", k, 1000 * a, 1000 * b, b > 0 ? a / b : 0.0);
    }
    // The ratio of the sums, so slow recipes weigh more: 10 and 90 ms against 5 and 15 ms give 100
    // / 20 = 5.00, not the mean of 2 and 6.
    std::printf("total  %18.1f %10.1f %10.2f\n", 1000 * one, 1000 * all, all > 0 ? one / all : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the pool is read on the next line and in summary.
    setDefaultTaskPool({platformProcessorCount()});
    const int32_t all = taskPoolDefault().processors;
    for (int32_t quality : {1, 2}) {
        for (int32_t k = 0; k < kTextureRecipeCount; ++k) {
            for (int32_t workers : {1, all}) {
                const std::string name = std::string("Recipe/") + kQualityNames[quality] + "/" +
                                         std::to_string(k) + "/workers:" + std::to_string(workers);
                // Captures by value, because the body runs only after these loops have ended.
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    generate(s, quality, k, workers);
                })
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(quality == 2 ? 1 : 3);
            }
        }
    }
    // Takes the flags it knows out of argv; whatever remains makes the next check exit with 1
    // before anything is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reads gSeconds, so it has to follow the runs.
    summary(1);
    summary(2);
    return 0;
}
