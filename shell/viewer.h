// noctil's viewer mode: the show's own main sequence without the setup window, on a timeline
// the keys move (pause, seek, step, shot jumps, shot loop), with the sound following the
// picture and the read-out over it.
#pragma once

#include "shell/viewer_options.h"

// Runs the show for the options; returns the exit code (0 on Escape or close).
int runViewer(const ViewerOptions& options);

// The program's main with options: parses them (usage and exit code 2 on a bad one), then the
// process start-up of the show around runViewer. Never returns.
[[noreturn]] void viewerEntry(int argc, const char* const* argv);
