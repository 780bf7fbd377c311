// The compiled patch and song, generated at build time from synth/assets/ by the asset
// compilers (tools/synth).
#pragma once
#include <cstdint>

extern const uint16_t patchWords[];
extern const uint32_t patchWordCount;
// Coded song: decoded in place once by buildSynth.
extern uint8_t songData[];
