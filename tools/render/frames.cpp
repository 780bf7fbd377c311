// PNG frames at chosen show times or at a fixed rate: the show's own main sequence on a clock
// that jumps to each frame's time, with the window read back before each swap.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/frame.h"
#include "shell/main_sequence.h"
#include "tools/render/headless.h"
#include "tools/render/modes.h"
#include "tools/render/options.h"
#include "tools/render/progress.h"
#include "tools/render/range_start.h"

namespace {

struct FrameRun {
    const RenderOptions* options;
    std::vector<int32_t> times;
    size_t next = 0;        // frame the clock hands out next
    bool started = false;   // the first clock read is the start time
    int written = 0;
    bool failed = false;
    Progress progress{"frame", ProgressUnit::Frames};
};

constexpr uint32_t kStart = 1000;

void frameSetup(LaunchSettings* s, void* u) {
    renderLaunchSettings(*static_cast<FrameRun*>(u)->options, s);
}

uint32_t frameClock(void* u) {
    auto* r = static_cast<FrameRun*>(u);
    if (!r->started) {
        r->started = true;
        r->progress.begin(int64_t(r->times.size()));  // the content is built: frames from here
        return kStart;
    }
    return kStart + uint32_t(r->times[r->next]);
}

// A single frame is the frame of a sequence begun at its shot; the first of a range continues
// the range's sequence.
void frameBeforeRender(Show* show, int32_t t, void* u) {
    auto* r = static_cast<FrameRun*>(u);
    if (!r->options->haveRange) requestFreshStart(show, t, r->options->fps);
    else if (r->next == 0) startRangeSequence(show, *r->options, t);
}

bool framePump(DisplayWindow* window, void* u) {
    auto* r = static_cast<FrameRun*>(u);
    platformPumpMessages(window);  // keep the window serviced; headless there is no user
    return !r->failed && r->next < r->times.size();
}

void frameBeforeSwap(DisplayWindow*, int32_t t, void* u) {
    auto* r = static_cast<FrameRun*>(u);
    const int index = int(r->next++);
    const std::string path = expandPattern(r->options->out, t, index);
    std::string error;
    if (!writeWindowPng(path, r->options->windowWidth, r->options->windowHeight, &error)) {
        std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
        r->failed = true;
        return;
    }
    ++r->written;
    r->progress.step(r->written);
}

}  // namespace

int renderFrames(const RenderOptions& options) {
    FrameRun run{&options, frameTimes(options)};
    const ShellHooks hooks{frameSetup, frameClock, framePump, frameBeforeSwap,
                           &run, false, frameBeforeRender};
    reportContentBuild();
    runMainSequence(&hooks);
    if (run.failed) return 1;
    if (!progressQuiet())
        std::fprintf(stderr, "noctil-render: %d frame%s written\n", run.written, run.written == 1 ? "" : "s");
    return 0;
}
