// The viewer's timeline: the show time of the picture, pause, the loop of the current shot and
// the read-out switch, changed by the viewer's commands and by the passing of real time. Pure
// functions of that state and the shot starts, so any backend's viewer can drive them.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// The shots' start times in show order: ascending, the first 0.
struct ShotStarts {
    const int32_t* starts;
    int32_t count;
};

struct Timeline {
    int32_t time = 0;       // show time of the picture, 0 to kShowLengthMs
    bool paused = false;
    bool loopShot = false;  // repeat the shot that holds time
    bool hud = false;       // the read-out is drawn
};

enum class ViewerCommand : int32_t {
    None,
    TogglePause,     // Space
    SeekBack,        // Left: 5 s back
    SeekForward,     // Right: 5 s on
    SeekBackFine,    // Shift+Left: 1 s back
    SeekForwardFine, // Shift+Right: 1 s on
    PreviousShot,    // Page Up: start of the shot before the current one
    NextShot,        // Page Down: start of the next shot
    Home,            // Home: show time 0
    StepForward,     // '.': one frame on, paused
    StepBack,        // ',': one frame back, paused
    ToggleLoop,      // L
    ToggleHud,       // H
};

constexpr int32_t kSeekMs = 5000;
constexpr int32_t kFineSeekMs = 1000;
constexpr int32_t kStepFps = 60;

// The command of a key press (None for keys without one; Escape stays the window's quit).
ViewerCommand viewerCommandForKey(const KeyPress& key);

// Index of the shot that holds t (the last one starting at or before t).
int32_t shotAt(const ShotStarts& shots, int32_t t);
// [start, end) of the shot that holds t; the last shot is held to the end of the show.
struct ShotSpan {
    int32_t start, end;
};
ShotSpan shotSpanAt(const ShotStarts& shots, int32_t t);

// The 60 Hz frame times n * 1000 / 60 (the times a 60 fps capture renders): the first after t,
// and the last before t (0 at the start).
int32_t nextFrameTime(int32_t t);
int32_t previousFrameTime(int32_t t);

// Applies a command. Returns true when the picture jumped (the sound must follow), false when
// time only stood or nothing moved. Seeks clamp at 0 and kShowLengthMs; a step pauses first.
bool applyViewerCommand(Timeline* timeline, ViewerCommand command, const ShotStarts& shots);

// Real time passing: elapsed ms of play when not paused. A looped shot wraps to its start;
// otherwise the picture stops and pauses at the end of the show. Returns true on a wrap.
bool advanceTimeline(Timeline* timeline, int32_t elapsedMs, const ShotStarts& shots);
