// Frames of all seven scenes: one time in every shot (and shot 1 again while the released
// bubbles are drawn), 16 ms apart as the frame loop renders them. Counters: GL calls and queued
// items of a frame, the time to issue the scene's calls (CPU), the time until the scene is drawn
// and the time of the post chain (on llvmpipe both are the rendering itself).
// Each label names the scene, shot and time. Run headless (a case by its index in kCases):
//   SDL_VIDEODRIVER=offscreen bench/render/scene_frames_bench --benchmark_filter='BM_ShotFrame/34/'
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "gpu/gl_recorder.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/particles.h"
#include "render/scene.h"
#include "render/scene_table.h"
#include "render/show.h"
#include "shell/settings.h"
#include "tools/headless/headless_show.h"

namespace {

// Shot and the show time it is measured from (ms), inside the shot.
constexpr int32_t kCases[][2] = {
    {0, 2500},    {1, 15000},   {1, 25000},   {2, 40000},   {3, 55000},   {4, 62000},
    {5, 70000},   {6, 77000},   {7, 79700},   {8, 82500},   {9, 86500},   {10, 90500},
    {11, 93800},  {12, 98200},  {13, 105550}, {14, 111800}, {15, 115550}, {16, 120800},
    {17, 125500}, {18, 131000}, {19, 137500}, {20, 143000}, {21, 150000}, {22, 156000},
    {23, 161000}, {24, 166500}, {25, 172000}, {26, 176900}, {27, 181500}, {28, 185900},
    {29, 189900}, {30, 194400}, {31, 200900}, {32, 207650}, {33, 222950}};
constexpr int32_t kCaseCount = static_cast<int32_t>(sizeof kCases / sizeof kCases[0]);

Show* showAt(int32_t w, int32_t h, int32_t quality) {
    static std::map<std::pair<int32_t, int32_t>, Show*> shows;
    openHeadlessWindow(1280, 720);
    Show*& show = shows[{w * 8 + quality, h}];
    // A fresh device per build: its tables hold one build.
    if (!show) show = buildShow(createHeadlessDevice(), windowedConfig(w, h, quality));
    return show;
}

void BM_ShotFrame(benchmark::State& state) {
    const int32_t item = static_cast<int32_t>(state.range(0));
    const int32_t shot = kCases[item][0];
    const int32_t w = static_cast<int32_t>(state.range(1)), h = w * 9 / 16;
    const int32_t quality = static_cast<int32_t>(state.range(2));
    Show* show = showAt(w, h, quality);
    int32_t t = kCases[item][1];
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
    const int32_t queued = show->drawQueue->count;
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
    state.counters["queued"] = queued;
    state.counters["scene_issue_ms"] = 1000.0 * issue / n;
    state.counters["scene_ms"] = 1000.0 * scene / n;
    state.counters["post_ms"] = 1000.0 * post / n;
    const char* qualityName = quality == 0 ? " Low" : quality == 1 ? " Medium" : " High";
    state.SetLabel(std::string(sceneTableRow(shotSceneNumber(shot)).name) + ", shot " +
                   std::to_string(shot) + " at " + std::to_string(kCases[item][1]) + qualityName);
}
// Case, render width (16:9), quality.
BENCHMARK(BM_ShotFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kCaseCount - 1, 1), {640}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
