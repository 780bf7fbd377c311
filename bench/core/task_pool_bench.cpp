// Task pool speed-up: one worker against all processors on a per-texel function of the cost of
// a texture recipe (several octaves of lattice value noise through the permutation table plus
// a little shading arithmetic, four channels).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/math.h"
#include "core/random.h"
#include "core/task_pool.h"
#include "platform/platform.h"

namespace {

float latticeNoise(float x, float y, int32_t period) {
    int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
    float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    auto corner = [period](int32_t cx, int32_t cy) {
        return static_cast<float>(permutation2(positiveMod(cx, period), positiveMod(cy, period))) *
               (1.0f / 255.0f);
    };
    float sx = smoother(fx), sy = smoother(fy);
    float a = lerpf(corner(ix, iy), corner(ix + 1, iy), sx);
    float b = lerpf(corner(ix, iy + 1), corner(ix + 1, iy + 1), sx);
    return lerpf(a, b, sy);
}

void recipeTexel(const TexelContext& c, float* out) {
    float sum = 0.0f, amplitude = 0.5f;
    int32_t period = 4;
    for (int octave = 0; octave < 7; ++octave) {
        sum += amplitude * latticeNoise(c.u * static_cast<float>(period),
                                        c.v * static_cast<float>(period), period);
        amplitude *= 0.5f;
        period *= 2;
    }
    float grain = hashToUnit(Vec2{c.u, c.v});
    Vec3 colour = mix(Vec3{0.1f, 0.2f, 0.3f}, Vec3{0.9f, 0.8f, 0.6f}, smoothstep(0.3f, 0.7f, sum));
    colour = power(colour, 2.2f);
    out[0] = colour.x;
    out[1] = colour.y;
    out[2] = colour.z;
    out[3] = sum * 0.9f + grain * 0.1f;
}

// Args: image side, processors (0 = the machine's count).
void BM_RunPerTexel(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    const int32_t processors =
        state.range(1) == 0 ? platformProcessorCount() : static_cast<int32_t>(state.range(1));
    std::vector<float> pixels(static_cast<size_t>(side) * side * 4);
    TextureImage image = {side, side, 4, pixels.data()};
    permutationTable();  // built before the timed runs, as the content build does
    int32_t workers = 0;
    for (auto _ : state) {
        workers = runPerTexel(TaskPool{processors}, image, recipeTexel);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = workers;
    state.counters["processors"] = platformProcessorCount();
    state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK(BM_RunPerTexel)
    ->ArgNames({"side", "processors"})
    ->Args({512, 1})
    ->Args({512, 0})
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
