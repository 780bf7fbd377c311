#include "shell/viewer.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/memory.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/hud.h"
#include "render/particles.h"
#include "render/show.h"
#include "shell/exit_list.h"
#include "shell/main_sequence.h"
#include "shell/static_init.h"
#include "shell/viewer_timeline.h"
#include "synth/audio.h"

namespace {

struct Viewer {
    const ViewerOptions* options;
    Timeline timeline;
    int32_t starts[kShotCount];
    ShotStarts shots{starts, 0};
    Show* show = nullptr;
    bool sound = false;         // the soundtrack plays (begin ran with audio on)
    bool soundPaused = false;   // the device is stopped
    bool soundSeek = false;     // the picture jumped: move the play cursor before playing on
    bool replay = false;        // the next frame starts its particles afresh from its shot
    bool started = false;       // the frame loop's start time was handed out
    uint32_t base = 0;          // that start time
    uint32_t lastReal = 0;      // real clock at the last frame
    uint64_t cpuAtFrame = 0;    // thread CPU time when the frame began
    float cpuMs = 0;
    uint32_t fpsSince = 0;      // real time the frame count started
    int32_t fpsFrames = 0;
    float fps = 0;
    Hud* hud = nullptr;
};

// The picture moved from `from` to the timeline's time other than by playing on. Particles
// start afresh from the shot unless the move is a short one forward (a frame step), which
// their own simulate catches up on as it does in play.
void jumped(Viewer* v, int32_t from) {
    const int32_t to = v->timeline.time;
    if (!(to > from && to - from <= kParticleCatchUpMs)) v->replay = true;
    v->soundSeek = true;
}

// Picture and sound together: the device stops on pause and starts again at the picture's time.
void syncSound(Viewer* v) {
    if (!v->sound) return;
    if (v->timeline.paused) {
        if (!v->soundPaused) pausePlayback(true);
        v->soundPaused = true;
        return;
    }
    if (v->soundPaused || v->soundSeek) seekPlayback(v->timeline.time);
    if (v->soundPaused) pausePlayback(false);
    v->soundPaused = false;
    v->soundSeek = false;
}

void viewerSetup(LaunchSettings* settings, void* user) {
    auto* v = static_cast<Viewer*>(user);
    MonitorInfo monitor{0, 0, 0, 0, 96};
    if (!platformDisplayVisible() || !platformPrimaryMonitor(&monitor))
        platformFatal("Could not open the show window: no display is available.");
    viewerLaunchSettings(*v->options, monitor, settings);
}

// The timeline up to now: real time since the last look passes on the picture.
void catchUp(Viewer* v, uint32_t now) {
    const int32_t from = v->timeline.time;
    if (advanceTimeline(&v->timeline, int32_t(now - v->lastReal), v->shots)) jumped(v, from);
    v->lastReal = now;
}

uint32_t viewerClock(void* user) {
    auto* v = static_cast<Viewer*>(user);
    const uint32_t now = platformMilliseconds();
    if (!v->started) {
        v->started = true;
        v->base = v->lastReal = v->fpsSince = now;
        return now;
    }
    catchUp(v, now);
    syncSound(v);
    v->cpuAtFrame = platformThreadCpuMicroseconds();
    return v->base + uint32_t(v->timeline.time);
}

// After a jump the frame is the one a 60 fps run from its shot's start would show.
void viewerBeforeRender(Show* show, int32_t t, void* user) {
    auto* v = static_cast<Viewer*>(user);
    if (!v->replay) return;
    requestFreshStart(show, t, kStepFps);
    v->replay = false;
}

bool viewerPump(DisplayWindow* window, void* user) {
    auto* v = static_cast<Viewer*>(user);
    const bool running = platformPumpMessages(window);
    // A key acts at the time it is taken, not a frame later: Home shows 0, Space stops here.
    if (v->started) catchUp(v, platformMilliseconds());
    KeyPress key;
    while (platformNextKeyPress(window, &key)) {
        const int32_t from = v->timeline.time;
        if (applyViewerCommand(&v->timeline, viewerCommandForKey(key), v->shots)) jumped(v, from);
    }
    return running;
}

void viewerBeforeSwap(DisplayWindow*, int32_t t, void* user) {
    auto* v = static_cast<Viewer*>(user);
    v->cpuMs = float(platformThreadCpuMicroseconds() - v->cpuAtFrame) / 1000.0f;
    ++v->fpsFrames;
    const uint32_t now = platformMilliseconds();
    if (now - v->fpsSince >= 500) {
        v->fps = float(v->fpsFrames) * 1000.0f / float(now - v->fpsSince);
        v->fpsFrames = 0;
        v->fpsSince = now;
    }
    if (!v->timeline.hud) return;
    const int32_t shot = shotAt(v->shots, t);
    const uint32_t ready = songFramesRendered();
    HudFigures f;
    f.showTime = t;
    f.shot = shot;
    f.scene = shotSceneNumber(shot);
    f.fps = v->fps;
    f.cpuMs = v->cpuMs;
    f.paused = v->timeline.paused;
    f.looping = v->timeline.loopShot;
    f.soundReadyMs = !v->sound || ready > songFrameAtShowTime(t) ? -1 : int32_t(int64_t(ready) * 1000 / 44100);
    drawHud(*v->hud, f);
}

void viewerBegin(DisplayWindow* window, Show* show, void* user) {
    auto* v = static_cast<Viewer*>(user);
    v->show = show;
    v->shots.count = show->shots.count;
    for (int32_t i = 0; i < show->shots.count; ++i) v->starts[i] = show->shots.items[i].start;
    initHud(*v->hud, show->device, show->programs, show->config.windowWidth,
            show->config.windowHeight);
    KeyPress key;
    while (platformNextKeyPress(window, &key)) {}  // keys pressed while loading mean nothing yet
    v->sound = true;
    startPlaybackAt(v->timeline.time);
    v->replay = true;  // a start inside a shot replays its particles
}

}  // namespace

int runViewer(const ViewerOptions& options) {
    Viewer* v = new (heapAllocateZeroed(1, sizeof(Viewer))) Viewer();
    v->options = &options;
    v->timeline.time = options.start;
    v->timeline.loopShot = options.loopShot;
    v->timeline.hud = options.hud;
    v->hud = new (heapAllocateZeroed(1, sizeof(Hud))) Hud();
    const ShellHooks hooks{viewerSetup,      viewerClock, viewerPump,  viewerBeforeSwap, v, true,
                           viewerBeforeRender, true,        viewerBegin};
    const int code = runMainSequence(&hooks);
    v->hud->~Hud();
    heapFree(v->hud);
    v->~Viewer();
    heapFree(v);
    return code;
}

void viewerEntry(int argc, const char* const* argv) {
    ViewerOptions options;
    std::string error;
    switch (parseViewerOptions(argc, argv, &options, &error)) {
        case ParseResult::Help:
            std::fputs(viewerUsage().c_str(), stdout);
            std::exit(0);
        case ParseResult::Version:
            printVersion("noctil");
            std::exit(0);
        case ParseResult::Error:
            std::exit(reportBadCommandLine("noctil", error, viewerUsage()));
        case ParseResult::Ok:
            break;
    }
    createExitList(processExitList());
    runStaticConstructors(kStaticConstructors, kStaticConstructorCount);
    exitWithCode(runViewer(options));
}
