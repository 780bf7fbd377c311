// Show times of the picture's cuts, from the camera shot list in core, for the soundtrack tests
// that hold the music's sections and hits to them.
#pragma once
#include <cstdint>
#include <vector>

// The start (ms) of each of the 34 shots: each starts where the durations before it end.
std::vector<int32_t> shotListCuts();
