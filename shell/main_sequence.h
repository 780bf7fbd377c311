// The main sequence and the frame loop. The show runs them on the system clock and the window's
// pump; the offline renderer and the tests inject a clock, a pump and a look at each frame.
#pragma once
#include <cstdint>

#include "shell/settings.h"

struct DisplayWindow;
struct Show;

// What the frame loop calls, in this order per frame: pump (false: quit), clock, render, swap.
struct FrameLoopCalls {
    bool (*pump)(void* user);
    uint32_t (*clock)(void* user);
    void (*render)(int32_t t, void* user);
    void (*swap)(void* user);
    void* user;
};

enum class LoopEnd : int32_t { TimeUp, Quit };

// Show time t = clock - start as a 32-bit wrap-around difference, kept in the ShowClock;
// t = 235000 still renders, 235001 ends.
LoopEnd runFrameLoop(const FrameLoopCalls* calls, uint32_t start, ShowClock* clock);

// How the main sequence meets the outside world.
struct ShellHooks {
    // Fills the settings the way the setup dialog does (accepted 0: the show does not start).
    void (*setup)(LaunchSettings* settings, void* user);
    uint32_t (*clock)(void* user);
    bool (*pump)(DisplayWindow* window, void* user);
    // After a frame is rendered and before it is swapped (may be null).
    void (*beforeSwap)(DisplayWindow* window, int32_t t, void* user);
    void* user;
    // Start the soundtrack (the show). Off for offline frames and tests: the song would render
    // on its thread for nothing.
    bool audio;
    // Before the frame at t is rendered (may be null): where a caller that jumps in time asks
    // the frame driver for a fresh start (requestFreshStart).
    void (*beforeRender)(Show* show, int32_t t, void* user);
    // Say once on standard error when OpenGL draws in software (the show: its user may not
    // expect one frame a second; the renderer and the tests draw in software on purpose).
    bool softwareHint = false;
    // Step 12 when set, in place of startPlayback: runs that begin elsewhere than at 0 (the
    // viewer) start their sound, and see the window and the built show. May be null.
    void (*begin)(DisplayWindow* window, Show* show, void* user) = nullptr;
};

// The show's own: settings from the setup dialog, the millisecond clock, the window pump,
// the soundtrack.
ShellHooks systemShellHooks();

// Steps 1-14 of the main sequence; returns the exit code of the main (0).
int runMainSequence(const ShellHooks* hooks);

// Fixed settings for runs without the setup dialog (tests): windowed, 1280 x 720, 16:9, "High",
// on the primary monitor.
void chooseLaunchSettings(LaunchSettings* settings);

// The process entry: start-up information, exit list, static constructors, main sequence, exit
// list, process end.
[[noreturn]] void processEntry();
