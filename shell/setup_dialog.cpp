/*
 * Turns one run of the setup window into LaunchSettings. The screen query gives the resolution
 * list, the layout and the preselected rows; the platform window shows them and hands back a
 * selection, which applySelection resolves against the same list. That list lives in gResolutions,
 * shared with the static constructor and the exit list, so its row order must match the labels
 * given to the window. Settings are written in stages: the dpi first, handles and control ids
 * after the window closes, and the choices only when the user started the show.
 */
#include "shell/setup_dialog.h"

#include "core/array.h"
#include "platform/platform.h"
#include "shell/setup_logic.h"

namespace {

// The resolution list of the open dialog: built when the window opens, kept until exit.
Array<ResolutionEntry> gResolutions{};

}  // namespace

void createResolutionList() { arrayClear(gResolutions); }
void destroyResolutionList() { arrayRelease(gResolutions); }

void runSetupDialog(LaunchSettings* settings) {
    SetupScreen screen{};
    if (!platformQuerySetupScreen(&screen))
        platformFatal("Could not open the setup window: no display is available.");
    settings->dpi = screen.dpi;

    // Rebuilt on each call, so entry i here is the row the window shows as i, even if the dialog
    // runs again on another screen.
    arrayRelease(gResolutions);
    arrayCreate(gResolutions, kMaxResolutions);
    ResolutionEntry entries[kMaxResolutions];
    const int count = buildResolutionList(screen.width, screen.height, entries);
    const char* resolutionLabels[kMaxResolutions];
    for (int i = 0; i < count; ++i) {
        arrayAppend(gResolutions, entries[i]);
        resolutionLabels[i] = entries[i].label;
    }
    const char* aspectLabels[kAspectRowCount];
    for (int i = 0; i < kAspectRowCount; ++i) aspectLabels[i] = kAspectRows[i].label;

    SetupContents contents{};
    contents.layout = setupLayout(screen.dpi, screen.desktopWidth, screen.desktopHeight);
    contents.resolutionLabels = resolutionLabels;
    contents.resolutionCount = count;
    // Native is appended last and is present on any screen, so count is at least 1 and this index
    // is valid.
    contents.resolutionSelected = count - 1;  // "Native"
    contents.aspectLabels = aspectLabels;
    contents.aspectCount = kAspectRowCount;
    // A 1920 x 1080 screen preselects row 3, "16:9".
    contents.aspectSelected = closestAspectRow(screen.width, screen.height);
    contents.qualityLabels = kQualityLabels;
    contents.qualityCount = kQualityCount;
    contents.qualitySelected = 2;  // "High"

    SetupSelection selection{};
    const SetupOutcome outcome = platformRunSetupWindow(contents, &selection);
    if (outcome == SetupOutcome::NoDisplay)
        platformFatal("Could not open the setup window: no display is available.");

    settings->instance = selection.instance;
    settings->dialogWindow = selection.window;
    settings->font = selection.font;
    settings->resolutionCombo = selection.resolutionCombo;
    settings->aspectCombo = selection.aspectCombo;
    settings->qualityCombo = selection.qualityCombo;
    settings->fullscreenCheck = selection.fullscreenCheck;
    settings->startButton = selection.startButton;
    settings->resolutionComboId = kResolutionComboId;
    settings->aspectComboId = kAspectComboId;
    settings->qualityComboId = kQualityComboId;
    settings->fullscreenCheckId = kFullscreenCheckId;
    settings->startButtonId = kStartButtonId;
    settings->nextControlId = kSetupControlCount;
    // Closed without a start: accepted, the sizes and the quality keep what the caller put there,
    // so the record must come in with accepted at 0.
    if (outcome != SetupOutcome::Accepted) return;

    // The selection holds row indexes, not sizes; the list built above turns them back into a
    // width and height.
    const LaunchChoice choice = applySelection(selection, arrayItem(gResolutions, 0), gResolutions.count);
    settings->accepted = 1;
    settings->fullscreen = choice.fullscreen ? 1 : 0;
    settings->width = choice.width;
    settings->height = choice.height;
    settings->monitorLeft = choice.monitorLeft;
    settings->monitorTop = choice.monitorTop;
    settings->monitorWidth = choice.monitorWidth;
    settings->monitorHeight = choice.monitorHeight;
    settings->aspectRatio = choice.aspectRatio;
    settings->quality = choice.quality;
}
