// The setup window's layout and choices, independent of any toolkit: both backends show what
// these functions compute and hand back the user's selection.
#pragma once
#include <cstdint>

#include "platform/setup_window.h"

struct ResolutionEntry {
    const char* label;  // "720p", "1080p", "Native"
    int32_t width, height;
};

struct AspectRow {
    int32_t numerator, denominator;
    const char* label;
};

inline constexpr int kAspectRowCount = 6;
extern const AspectRow kAspectRows[kAspectRowCount];
inline constexpr int kQualityCount = 3;
extern const char* const kQualityLabels[kQualityCount];

inline constexpr int kMaxResolutions = 8;

// 720p only above 720 lines, 1080p only above 1080, Native always; widths by integer division.
int buildResolutionList(int screenWidth, int screenHeight, ResolutionEntry out[kMaxResolutions]);

// Row whose ratio is closest to the screen's; a later row wins only when strictly closer.
int closestAspectRow(int screenWidth, int screenHeight);

// s(v) = v * dpi / 96, integer division.
inline int dpiScale(int v, int dpi) { return v * dpi / 96; }


SetupLayout setupLayout(int dpi, int desktopWidth, int desktopHeight);

struct LaunchChoice {
    int32_t width, height;
    float aspectRatio;
    int32_t quality;
    bool fullscreen;
    int32_t monitorLeft, monitorTop, monitorWidth, monitorHeight;
};

// Fills the launch choice from a selection: the selected resolution pair (0 x 0 when the index
// matches no entry), the aspect ratio as numerator / denominator in f32.
LaunchChoice applySelection(const SetupSelection& selection, const ResolutionEntry* resolutions,
                            int resolutionCount);
