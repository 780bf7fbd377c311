// What the show is started with: the setup dialog's LaunchSettings and the DisplayConfig the
// main sequence derives from them. Header-only and free of platform types (handles are opaque
// pointers), so the setup window and the tools include it without linking the shell.
#pragma once
#include <cstdint>

#include "render/display_config.h"

// Filled by the setup dialog; one heap record, reachable through gLaunchSettings while the
// dialog's window procedure runs.
struct LaunchSettings {
    uint8_t accepted;    // 1 once the user started the show; 0 if the dialog was closed
    uint8_t fullscreen;  // the "Fullscreen" box
    int32_t width, height;
    int32_t monitorLeft, monitorTop, monitorWidth, monitorHeight;  // monitor rectangle
    int32_t dpi;
    float aspectRatio;  // numerator / denominator
    void* instance;
    void* dialogWindow;
    void* font;
    void* resolutionCombo;
    void* aspectCombo;
    void* fullscreenCheck;
    void* startButton;
    int32_t resolutionComboId, aspectComboId, fullscreenCheckId, startButtonId;
    int32_t nextControlId;
    int32_t quality;  // 0 "Low", 1 "Medium", 2 "High"
    void* qualityCombo;
    int32_t qualityComboId;
};

extern LaunchSettings* gLaunchSettings;

// 2^(q-1) above "Medium", else 1.
inline int32_t qualityUpFactor(int32_t quality) { return quality > 1 ? 1 << (quality - 1) : 1; }
// 2^(1-q) below "Medium", else 1.
inline int32_t qualityDownFactor(int32_t quality) { return quality < 1 ? 1 << (1 - quality) : 1; }

// Full screen: the window covers the monitor while the render size stays the chosen one.
inline DisplayConfig displayConfigFromSettings(const LaunchSettings& s) {
    DisplayConfig c;
    c.renderWidth = s.width;
    c.renderHeight = s.height;
    c.windowWidth = s.fullscreen ? s.monitorWidth : s.width;
    c.windowHeight = s.fullscreen ? s.monitorHeight : s.height;
    c.aspectRatio = s.aspectRatio;
    c.fullscreen = s.fullscreen;
    c.qualityUp = qualityUpFactor(s.quality);
    c.qualityDown = qualityDownFactor(s.quality);
    return c;
}

// The show's time in milliseconds: set from the system timer by the frame loop, read back for
// the frame.
struct ShowClock {
    int32_t ms;
};
inline ShowClock* clearShowClock(ShowClock* c) { c->ms = 0; return c; }
inline ShowClock* setShowClock(ShowClock* c, int32_t ms) { c->ms = ms; return c; }
inline int32_t getShowClock(const ShowClock* c) { return c->ms; }

// Last show time that is still rendered.
inline constexpr int32_t kShowLengthMs = 235000;
