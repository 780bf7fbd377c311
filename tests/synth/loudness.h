// Programme loudness and true peak of interleaved stereo at 44100 Hz, as the broadcast
// measurement defines them: K-weighted, gated integrated loudness (LUFS) and the peak of the
// signal oversampled four times (dBTP).
#pragma once
#include <vector>

double integratedLoudness(const std::vector<float>& stereo);
double truePeakDb(const std::vector<float>& stereo);
