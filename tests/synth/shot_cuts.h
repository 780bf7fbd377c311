// Show times of the picture's cuts, from the camera shot list (kept apart from the synthesiser's
// headers, whose math names clash with core's).
#pragma once
#include <cstdint>
#include <vector>

// The start (ms) of each of the 34 shots: each starts where the durations before it end.
std::vector<int32_t> shotListCuts();
