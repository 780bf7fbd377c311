// Temporary until the synth engine lands: no sound bank, so sample players are silent.
#include "platform/platform.h"

uint8_t* platformReadSoundBank(uint32_t* size) {
    *size = 0;
    return nullptr;
}
