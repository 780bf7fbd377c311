// Command line of noctil-render.
#pragma once
#include <string>

#include "shell/command_line.h"
#include "tools/render/modes.h"

// Fills options from argv[1..]; on ParseResult::Error *error says what is wrong.
ParseResult parseRenderOptions(int argc, const char* const* argv, RenderOptions* options,
                               std::string* error);

// Show times of the frames to render: the --at list, else the fixed-rate sequence
// from, from + 1000/fps, ... up to and including to.
std::vector<int32_t> frameTimes(const RenderOptions& options);

std::string renderUsage();

// Show time where the sequence of the --from/--to frames begins: --sequence-from, else --from.
int32_t sequenceOrigin(const RenderOptions& options);
