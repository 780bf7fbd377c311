// Temporary until the synth engine lands: no wave device, so the show runs silently.
#include "platform/platform.h"

bool platformAudioOpen() { return false; }
void platformAudioPlay(const float*, uint32_t) {}
void platformAudioReset() {}
