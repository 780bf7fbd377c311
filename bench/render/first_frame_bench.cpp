// The first frame of each scene after the load against its steady frames, in show order, as the
// live show meets them (no particle replay: the frame loop steps the particles on). The cost of
// a single frame's particle replay (what noctil-render adds to a frame at one time) is timed
// apart. Run headless with a cold shader cache to see the driver's compiles:
//   MESA_SHADER_CACHE_DISABLE=true SDL_VIDEODRIVER=offscreen bench/render/first_frame_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/render/bench_show.h"
#include "render/frame.h"
#include "render/loader.h"

namespace {

// Show time of each scene's first frame, in show order (scenes are numbered by it).
constexpr int32_t kSceneStarts[7] = {500, 51700, 59100, 81100, 95600, 124800, 188900};

Show* show() {
    static Show* s = buildBenchShow(1280, 720, 2);
    return s;
}

double frameSeconds(Show* s, int32_t t, bool replay) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (replay) requestFreshStart(s, t, 60);
    renderFrame(s, t);
    gl.glFinish();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FirstFrame(benchmark::State& state) {
    Show* s = show();
    const int32_t scene = static_cast<int32_t>(state.range(0));
    const int32_t t = kSceneStarts[scene - 1];
    double first = 0, steady = 0, replayed = 0;
    for (auto _ : state) {
        first = frameSeconds(s, t, false);
        steady = 0;
        for (int32_t i = 1; i <= 3; ++i) steady += frameSeconds(s, t + 16 * i, false) / 3;
        replayed = frameSeconds(s, t + 64, true);
    }
    state.counters["first_ms"] = 1000 * first;
    state.counters["steady_ms"] = 1000 * steady;
    state.counters["first_over_steady"] = first / steady;
    state.counters["replay_ms"] = 1000 * (replayed - steady);
    state.SetLabel("scene " + std::to_string(scene) + " at " + std::to_string(t));
}
BENCHMARK(BM_FirstFrame)->DenseRange(1, 7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPhases(benchmark::State& state) {
    show();
    const ContentBuildTimes& t = contentBuildTimes();
    for (auto _ : state) {
    }
    state.counters["programs_s"] = t.programs;
    state.counters["meshes_s"] = t.meshes;
    state.counters["textures_s"] = t.textures;
    state.counters["rest_s"] = t.rest;
    state.counters["total_s"] = t.programs + t.meshes + t.textures + t.rest;
}
BENCHMARK(BM_LoadPhases)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
