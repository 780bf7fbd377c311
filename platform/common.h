// Internal to the platform backends.
#pragma once
#include "platform/platform.h"

// True when the step failed or a test forced it to.
bool windowStepFails(WindowStep step, bool failed);
// Ends the process with the step's message when the step failed or was forced to.
void windowStepCheck(WindowStep step, bool failed);
// The box a test installed, or null for the system box.
FatalBox fatalBoxOverride();

// The key presses the pump takes, kept for platformNextKeyPress (the last 32).
void queueKeyPress(KeyCode key, bool shift);
