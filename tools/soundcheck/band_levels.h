// Band levels of interleaved stereo at 44100 Hz (Hann-windowed FFT frames, both channels summed),
// for the soundtrack's balance and the melody's margin over the rest of the mix.
#pragma once
#include <vector>

// Mean power per band over [fromMs, toMs), relative to a full-scale sine in one channel; band c
// spans centres[c] / 2^(width/2) .. centres[c] * 2^(width/2).
std::vector<double> bandPower(const std::vector<float>& stereo, double fromMs, double toMs,
                              const std::vector<double>& centres, double widthOctaves);
// Octave centres 62.5 Hz .. 16 kHz.
std::vector<double> octaveCentres();
// How far the melody stands above the rest of the mix in third-octave bands (100 Hz to 12 kHz),
// weighted by the melody's energy per band, in dB.
double melodyMarginDb(const std::vector<float>& melody, const std::vector<float>& rest, double fromMs,
                      double toMs);
double powerDb(double power);
