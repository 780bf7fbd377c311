// Where the particles of a --from/--to range start: the range continues a sequence, begun at
// its first frame's shot or at --sequence-from.
#pragma once
#include <cstdint>

#include "tools/render/modes.h"

struct Show;

// Before the first frame (at t) of a range: the frame continues the range's sequence
// (--sequence-from, else a fresh start at t), with a note of the earlier frames whose particles
// were replayed for it.
void startRangeSequence(Show* show, const RenderOptions& options, int32_t t);
