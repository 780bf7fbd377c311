// noctil's viewer mode on the command line: where to start, how to show it, and the settings
// the main sequence gets in place of the setup dialog's.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "shell/command_line.h"
#include "shell/settings.h"

struct ViewerOptions : CommonOptions {
    int32_t start = 0;        // --start MS
    bool fullscreen = false;  // --fullscreen
    bool loopShot = false;    // --loop-shot
    bool hud = false;         // --hud
};

// Fills options from argv[1..]; on ParseResult::Error *error says what is wrong.
ParseResult parseViewerOptions(int argc, const char* const* argv, ViewerOptions* options,
                               std::string* error);

std::string viewerUsage();

// Accepted settings for the options on this monitor. Windowed: centred, the window the render
// size; --window gives another presented size (a borderless window of that size, centred);
// --fullscreen covers the monitor, rendering at the monitor's size unless --size is given.
// Square pixels: the aspect ratio is the presented window's.
void viewerLaunchSettings(const ViewerOptions& options, const MonitorInfo& monitor,
                          LaunchSettings* settings);
