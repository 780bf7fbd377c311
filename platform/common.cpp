// Backend-independent parts of the platform layer: window placement, the fatal box hook, the
// forced-failure seam and the key-press queue shared by both backends.
#include "platform/common.h"

WindowPlacement windowClientOrigin(int width, int height, int monitorLeft, int monitorTop,
                                   int monitorWidth, int monitorHeight, bool fullscreen) {
    if (fullscreen) return {monitorLeft, monitorTop};
    // Arithmetic shift on purpose: a client larger than the monitor gets a negative offset.
    return {monitorLeft + ((monitorWidth - width) >> 1), monitorTop + ((monitorHeight - height) >> 1)};
}

const char* windowStepMessage(WindowStep step) {
    static const char* const messages[kWindowStepCount] = {
        "Could not register window class.",
        "Could not create window.",
        "Could not create drawing context.",
        "Could not choose pixel format.",
        "Could not set pixel format.",
        "Could not create OpenGL rendering context.",
        "Could not use rendering context.",
    };
    const int32_t i = static_cast<int32_t>(step);
    if (i < 0 || i >= kWindowStepCount) return nullptr;
    return messages[i];
}

static WindowStep gForcedStep = WindowStep::None;
static FatalBox gFatalBox = nullptr;

void platformForceWindowFailure(WindowStep step) { gForcedStep = step; }

bool windowStepFails(WindowStep step, bool failed) { return failed || step == gForcedStep; }

void windowStepCheck(WindowStep step, bool failed) {
    if (windowStepFails(step, failed)) platformFatal(windowStepMessage(step));
}

void platformSetFatalBox(FatalBox box) { gFatalBox = box; }

FatalBox fatalBoxOverride() { return gFatalBox; }

// Main thread only, like the pump that fills it.
namespace {
constexpr int kKeyQueueSize = 32;
KeyPress gKeys[kKeyQueueSize];
uint32_t gKeyHead = 0, gKeyTail = 0;  // read and write counts
}  // namespace

void queueKeyPress(KeyCode key, bool shift) {
    if (gKeyTail - gKeyHead == kKeyQueueSize) ++gKeyHead;  // drop the oldest
    gKeys[gKeyTail++ % kKeyQueueSize] = {key, shift};
}

bool platformNextKeyPress(DisplayWindow*, KeyPress* out) {
    if (gKeyHead == gKeyTail) return false;
    *out = gKeys[gKeyHead++ % kKeyQueueSize];
    return true;
}

PlaySpan playSpan(uint32_t cursor, uint32_t want, uint32_t frames, uint32_t rendered) {
    const uint32_t end = rendered < frames ? rendered : frames;
    const uint32_t copy = cursor < end ? (want < end - cursor ? want : end - cursor) : 0;
    const uint32_t next = cursor < frames ? (want < frames - cursor ? cursor + want : frames) : cursor;
    return {copy, want - copy, next};
}
