// The setup dialog: the only user input before the show.
#pragma once
#include "shell/settings.h"

// Shows the setup window and blocks until it is closed. settings->accepted tells whether the
// show should start. Without a display the process ends through the fatal error.
void runSetupDialog(LaunchSettings* settings);

// Static construction: the empty resolution list; released from the exit list.
void createResolutionList();
void destroyResolutionList();
