// Frames of the show's first minute, shots 0 to 3 (scene 1, the water surface, and scene 2, the
// descent), 16 ms apart as the frame loop renders them: GL calls of a frame, the time to issue
// the scene's calls (CPU), the time until the scene is drawn and the time of the post chain (on
// llvmpipe both are the rendering itself).
// Run headless:
//   SDL_VIDEODRIVER=offscreen bench/render/first_minute_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <utility>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "gpu/gl_recorder.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/particles.h"
#include "render/scene.h"
#include "render/show.h"
#include "shell/settings.h"

namespace {

// Where each case is measured from (show time, ms) and its shot: one time in each shot, and shot
// 1 again while the released bubbles are drawn.
constexpr int32_t kCaseTimes[5] = {2500, 15000, 25000, 40000, 55000};
constexpr int32_t kCaseShots[5] = {0, 1, 1, 2, 3};

Show* showAt(int32_t w, int32_t h, int32_t quality) {
    static DisplayWindow* window = nullptr;
    static std::map<std::pair<int32_t, int32_t>, Show*> shows;
    if (!window) {
        buildRotationTable();
        buildCameraTracks(nullptr);
        window = platformCreateWindow(1280, 720, 0, 0, 4096, 4096, false);
    }
    Show*& show = shows[{w * 8 + quality, h}];
    if (!show) {
        DisplayConfig c = {};
        c.renderWidth = c.windowWidth = w;
        c.renderHeight = c.windowHeight = h;
        c.qualityUp = qualityUpFactor(quality);
        c.qualityDown = qualityDownFactor(quality);
        // A fresh device per build: its tables hold one build.
        auto* device = static_cast<GpuDevice*>(heapAllocateZeroed(1, sizeof(GpuDevice)));
        createDevice(device);
        show = createShow(device);
        buildContent(show, &c);
        gl.glFinish();
    }
    return show;
}

void BM_ShotFrame(benchmark::State& state) {
    const int32_t item = static_cast<int32_t>(state.range(0));
    const int32_t shot = kCaseShots[item];
    const int32_t w = static_cast<int32_t>(state.range(1)), h = w * 9 / 16;
    const int32_t quality = static_cast<int32_t>(state.range(2));
    Show* show = showAt(w, h, quality);
    int32_t t = kCaseTimes[item];
    // The particle clock as a sequence started at the shot would have it; the first frame also
    // compiles the driver's shader variants. Neither is measured.
    requestFreshStart(show, t, 60);
    renderFrame(show, t);
    gl.glFinish();
    // GL calls of one frame, counted apart: the recorder costs time of its own.
    glRecorderStart();
    glRecorderClear();
    renderFrame(show, t += 16);
    const int32_t calls = glRecorderCount();
    glRecorderStop();
    gl.glFinish();
    // The frame driver's steps, so that the scene and the post chain are timed apart.
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    double issue = 0.0, scene = 0.0, post = 0.0;
    for (auto _ : state) {
        t += 16;
        const Clock::time_point start = Clock::now();
        Shot& s = show->shots.items[selectShot(show->shots, t)];
        show->currentShot = &s;
        show->camera = evaluateShotCamera(s, t - s.start);
        const RenderTarget target = {show->mainFramebuffer, 0, 0, show->renderWidth,
                                     show->renderHeight};
        s.scene->render(s.sceneOffset + t - s.start, &show->camera, &target);
        const Clock::time_point issued = Clock::now();
        gl.glFinish();
        const Clock::time_point drawn = Clock::now();
        presentFrame(show, t);
        gl.glFinish();
        issue += seconds(start, issued);
        scene += seconds(start, drawn);
        post += seconds(drawn, Clock::now());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["gl_calls"] = calls;
    state.counters["scene_issue_ms"] = 1000.0 * issue / n;
    state.counters["scene_ms"] = 1000.0 * scene / n;
    state.counters["post_ms"] = 1000.0 * post / n;
    const char* qualityName = quality == 0 ? " Low" : quality == 1 ? " Medium" : " High";
    state.SetLabel("shot " + std::to_string(shot) + " at " + std::to_string(kCaseTimes[item]) +
                   qualityName);
}
// Case, render width (16:9), quality.
BENCHMARK(BM_ShotFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {640, 1280}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
