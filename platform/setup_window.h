// The setup window as the backends show it. The layout, labels and preselections are computed
// by the shell (shell/setup_logic.h); a backend only builds the controls and reports the choice.
#pragma once
#include <cstdint>

enum class SetupControlKind : int32_t { Label, Combo, Check, Button };

struct SetupControl {
    int id;  // 1, 2, 3 ... in creation order
    SetupControlKind kind;
    const char* text;
    int x, y, width, height;  // client coordinates in physical pixels
};

inline constexpr int kSetupControlCount = 8;
inline constexpr int kResolutionComboId = 2;
inline constexpr int kAspectComboId = 4;
inline constexpr int kQualityComboId = 6;
inline constexpr int kFullscreenCheckId = 7;
inline constexpr int kStartButtonId = 8;

struct SetupLayout {
    int clientWidth, clientHeight;  // s(400) x s(200)
    int clientLeft, clientTop;      // centred on the desktop
    int margin;                     // s(30)
    SetupControl controls[kSetupControlCount];
};

// What the screen looks like before the window opens. On Windows the query first declares the
// process DPI-aware, so every size is in physical pixels.
struct SetupScreen {
    int width, height;                // primary screen
    int desktopWidth, desktopHeight;  // client area of the desktop window
    int dpi;                          // horizontal logical pixels per inch
};

struct SetupContents {
    SetupLayout layout;
    const char* const* resolutionLabels;
    int resolutionCount, resolutionSelected;
    const char* const* aspectLabels;
    int aspectCount, aspectSelected;
    const char* const* qualityLabels;
    int qualityCount, qualitySelected;
};

// What the window hands back when its button is pressed.
struct SetupSelection {
    int resolution, aspect, quality;  // selected indices
    bool fullscreen;
    int monitorLeft, monitorTop, monitorWidth, monitorHeight;  // monitor holding the window
    // Native handles the window kept (module, window, font, combos, check box, button).
    void* instance;
    void* window;
    void* font;
    void* resolutionCombo;
    void* aspectCombo;
    void* qualityCombo;
    void* fullscreenCheck;
    void* startButton;
};

enum class SetupOutcome : int32_t { Accepted, Declined, NoDisplay };

// False when there is no display to show a window on.
bool platformQuerySetupScreen(SetupScreen* out);
// Shows the window and blocks until it is gone: Accepted (button, *out filled) or Declined
// (close box).
SetupOutcome platformRunSetupWindow(const SetupContents& contents, SetupSelection* out);
