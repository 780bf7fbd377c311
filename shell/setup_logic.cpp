/*
 * Computes what the setup window offers and what the answer means, with no toolkit calls. The
 * screen size gives the resolution rows and the preselected aspect row, and the dpi gives pixel
 * positions for the controls. applySelection later maps the chosen indexes back to numbers, so it
 * must get the same resolution list that was shown. No state is kept between calls.
 */
#include "shell/setup_logic.h"

#include <cmath>

const AspectRow kAspectRows[kAspectRowCount] = {
    {1, 1, "1:1 (square)"}, {4, 3, "4:3"},   {16, 10, "16:10"},
    {16, 9, "16:9"},        {19, 10, "19:10"}, {21, 9, "21:9 (2.33:1)"},
};

const char* const kQualityLabels[kQualityCount] = {"Low", "Medium", "High"};

int buildResolutionList(int screenWidth, int screenHeight, ResolutionEntry out[kMaxResolutions]) {
    int n = 0;
    // The strict comparison keeps a 720-line screen from listing its own size twice. The product
    // comes before the division to keep the screen's shape: 1366 x 768 gives 1366 * 720 / 768 =
    // 1280. A 2560 x 1440 screen lists 1280 x 720, 1920 x 1080 and Native.
    if (screenHeight > 720) out[n++] = {"720p", screenWidth * 720 / screenHeight, 720};
    if (screenHeight > 1080) out[n++] = {"1080p", screenWidth * 1080 / screenHeight, 1080};
    out[n++] = {"Native", screenWidth, screenHeight};
    return n;
}

int closestAspectRow(int screenWidth, int screenHeight) {
    // Cast before dividing, as integer division would turn 1920 / 1080 into 1. A 3440 x 1440
    // screen has 2.389, nearest to 21:9 at 2.333, so row 5 is returned.
    const float screen = float(screenWidth) / float(screenHeight);
    int best = 0;
    float bestDiff = std::fabs(screen - float(kAspectRows[0].numerator) / float(kAspectRows[0].denominator));
    for (int i = 1; i < kAspectRowCount; ++i) {
        const float diff =
            std::fabs(screen - float(kAspectRows[i].numerator) / float(kAspectRows[i].denominator));
        if (diff < bestDiff) {
            bestDiff = diff;
            best = i;
        }
    }
    return best;
}

SetupLayout setupLayout(int dpi, int desktopWidth, int desktopHeight) {
    SetupLayout l{};
    l.clientWidth = dpiScale(400, dpi);
    l.clientHeight = dpiScale(200, dpi);
    l.clientLeft = (desktopWidth - l.clientWidth) / 2;
    l.clientTop = (desktopHeight - l.clientHeight) / 2;
    // The margin m doubles as the row pitch. At 96 dpi the rows start at y = 30, 60, 90, 120 and
    // 150, and the combos at x = 30 + 150 + 25 = 205; at 144 dpi m is 45 and the combos move to 45
    // + 225 + 25 = 295.
    const int m = dpiScale(30, dpi), cw = dpiScale(150, dpi), bh = dpiScale(28, dpi),
              ch = dpiScale(130, dpi);
    l.margin = m;
    // The 5 and 25 pixel offsets are not scaled.
    const SetupControl controls[kSetupControlCount] = {
        {1, SetupControlKind::Label, "Resolution:", m, m + 5, cw, ch},
        {2, SetupControlKind::Combo, "", m + cw + 25, m, cw, ch},
        {3, SetupControlKind::Label, "Display aspect ratio:", m, 2 * m + 5, cw, ch},
        {4, SetupControlKind::Combo, "", m + cw + 25, 2 * m, cw, ch},
        {5, SetupControlKind::Label, "Graphics:", m, 3 * m + 5, cw, ch},
        {6, SetupControlKind::Combo, "", m + cw + 25, 3 * m, cw, ch},
        {7, SetupControlKind::Check, "Fullscreen", dpiScale(185, dpi), 4 * m, dpiScale(110, dpi), bh},
        {8, SetupControlKind::Button, "Test", dpiScale(120, dpi), 5 * m, cw, bh},
    };
    for (int i = 0; i < kSetupControlCount; ++i) l.controls[i] = controls[i];
    return l;
}

LaunchChoice applySelection(const SetupSelection& s, const ResolutionEntry* resolutions,
                            int resolutionCount) {
    LaunchChoice c{};
    c.quality = s.quality;
    c.fullscreen = s.fullscreen;
    c.monitorLeft = s.monitorLeft;
    c.monitorTop = s.monitorTop;
    c.monitorWidth = s.monitorWidth;
    c.monitorHeight = s.monitorHeight;
    c.width = 0;
    c.height = 0;
    // Comparing indexes instead of using s.resolution directly means that -1 or a row past the end
    // never reads outside the array; the size then stays 0 x 0.
    for (int i = 0; i < resolutionCount; ++i) {
        if (i == s.resolution) {
            c.width = resolutions[i].width;
            c.height = resolutions[i].height;
        }
    }
    // An out-of-range aspect index (no selection) falls back to the screen-independent 16:9.
    const AspectRow& row = (s.aspect >= 0 && s.aspect < kAspectRowCount) ? kAspectRows[s.aspect]
                                                                        : kAspectRows[3];
    c.aspectRatio = float(row.numerator) / float(row.denominator);
    return c;
}
