#include "shell/main_sequence.h"

#include "core/memory.h"
#include "core/task_pool.h"
#include "gpu/device.h"
#include "platform/platform.h"
#include "render/show.h"
#include "shell/exit_list.h"
#include "shell/setup_dialog.h"
#include "shell/loading_bar.h"
#include "shell/software_gl.h"
#include "shell/static_init.h"
#include "synth/audio.h"

LaunchSettings* gLaunchSettings = nullptr;

LoopEnd runFrameLoop(const FrameLoopCalls* calls, uint32_t start, ShowClock* clock) {
    for (;;) {
        if (!calls->pump(calls->user)) return LoopEnd::Quit;
        // Unsigned subtraction, then signed: correct across the timer's wrap at 2^32.
        setShowClock(clock, static_cast<int32_t>(calls->clock(calls->user) - start));
        const int32_t t = getShowClock(clock);
        if (t > kShowLengthMs) return LoopEnd::TimeUp;
        calls->render(t, calls->user);
        calls->swap(calls->user);
    }
}

namespace {

struct LoopContext {
    const ShellHooks* hooks;
    DisplayWindow* window;
    Show* show;
};

bool loopPump(void* user) {
    auto* c = static_cast<LoopContext*>(user);
    return c->hooks->pump(c->window, c->hooks->user);
}

uint32_t loopClock(void* user) {
    auto* c = static_cast<LoopContext*>(user);
    return c->hooks->clock(c->hooks->user);
}

void loopRender(int32_t t, void* user) {
    auto* c = static_cast<LoopContext*>(user);
    if (c->hooks->beforeRender) c->hooks->beforeRender(c->show, t, c->hooks->user);
    renderFrame(c->show, t);
    if (c->hooks->beforeSwap) c->hooks->beforeSwap(c->window, t, c->hooks->user);
}

void loopSwap(void* user) { platformSwapBuffers(static_cast<LoopContext*>(user)->window); }

void systemSetup(LaunchSettings* settings, void*) { runSetupDialog(settings); }
uint32_t systemClock(void*) { return platformMilliseconds(); }
bool systemPump(DisplayWindow* window, void*) { return platformPumpMessages(window); }

}  // namespace

ShellHooks systemShellHooks() {
    return {systemSetup, systemClock, systemPump, nullptr, nullptr, true, nullptr, true};
}

void chooseLaunchSettings(LaunchSettings* settings) {
    MonitorInfo monitor{0, 0, 1280, 720, 96};
    if (!platformPrimaryMonitor(&monitor)) monitor = {0, 0, 1280, 720, 96};
    settings->accepted = 1;
    settings->fullscreen = 0;
    settings->width = 1280;
    settings->height = 720;
    settings->monitorLeft = monitor.left;
    settings->monitorTop = monitor.top;
    settings->monitorWidth = monitor.width;
    settings->monitorHeight = monitor.height;
    settings->dpi = monitor.dpi;
    settings->aspectRatio = 16.0f / 9.0f;
    settings->quality = 2;
}

int runMainSequence(const ShellHooks* hooks) {
    // 1. Only accepted, fullscreen and nextControlId are defined before the dialog; zeroed.
    // The record lives until the process ends; a repeated run (tests) replaces it.
    if (gLaunchSettings) heapFree(gLaunchSettings);
    auto* settings = static_cast<LaunchSettings*>(heapAllocateZeroed(1, sizeof(LaunchSettings)));
    gLaunchSettings = settings;

    // 2-3. The setup dialog; closed without starting, nothing else is created.
    hooks->setup(settings, hooks->user);
    if (!settings->accepted) return 0;

    // 4.
    DisplayConfig config = displayConfigFromSettings(*settings);
    ShowClock clock;
    clearShowClock(&clock);

    // 5.
    DisplayWindow* window = platformCreateWindow(
        config.windowWidth, config.windowHeight, settings->monitorLeft, settings->monitorTop,
        settings->monitorWidth, settings->monitorHeight, config.fullscreen != 0);

    // 6.
    auto* device = static_cast<GpuDevice*>(heapAllocateZeroed(1, sizeof(GpuDevice)));
    createDevice(device);
    if (hooks->softwareHint) noteSoftwareRenderer();

    // 7.
    initLoadingBar(device, window, config.windowWidth, config.windowHeight);

    // 8. The soundtrack renders on its own thread while the content is built.
    if (hooks->audio) startAudio();

    // 9.
    Show* show = createShow(device);
    buildContent(show, &config);

    // 10.
    switchOffLoadingBar();

    // 11.
    const uint32_t start = hooks->clock(hooks->user);

    // 12. Picture and music stay together because both start now.
    if (hooks->begin) hooks->begin(window, show, hooks->user);
    else if (hooks->audio) startPlayback();

    // 13.
    LoopContext context{hooks, window, show};
    const FrameLoopCalls calls{loopPump, loopClock, loopRender, loopSwap, &context};
    runFrameLoop(&calls, start, &clock);

    // 14.
    destroyShow(show);
    destroyDevice(device);  // its GL objects go with the context
    heapFree(device);
    platformDestroyWindow(window);
    return 0;
}

// The main of the program; the show command is part of its signature on the native side only.
static int showMain(int /*showCommand*/) {
    const ShellHooks hooks = systemShellHooks();
    return runMainSequence(&hooks);
}

void processEntry() {
    platformReserveHeap();
    setDefaultTaskPool({platformProcessorCount()});
    const int showCommand = platformShowCommand();
    createExitList(processExitList());
    runStaticConstructors(kStaticConstructors, kStaticConstructorCount);
    exitWithCode(showMain(showCommand));
}
