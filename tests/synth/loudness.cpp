/*
 * Measures interleaved stereo in two independent ways. For loudness, each channel runs through a
 * shelf and then a high-pass filter, the squared outputs add up per frame, and the mean powers of
 * overlapping blocks are averaged twice, the second time behind a gate set from the first. The
 * peak comes from interpolating the unfiltered samples. Silence or too short an input gives a very
 * low but finite figure in both.
 */
#include "tests/synth/loudness.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRate = 44100.0;
constexpr double kPiL = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    // z1 takes the old z2, so it must be updated before z2 is overwritten.
    double run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting curve, derived for this sample rate.
Biquad shelfStage() {
    const double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(kPiL * f0 / kRate), vh = std::pow(10.0, g / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    // The gain is 1 at zero frequency and vh, about 1.585 or 4 dB, at the top of the band.
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad highPassStage() {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    double k = std::tan(kPiL * f0 / kRate);
    double a0 = 1.0 + k / q + k * k;
    // The numerator is not divided by a0, which leaves a gain of a0, about 1.005, at the top of
    // the band.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

}  // namespace

double integratedLoudness(const std::vector<float>& stereo) {
    size_t frames = stereo.size() / 2;
    std::vector<double> power(frames, 0.0);  // K-weighted, summed over both channels
    for (int lane = 0; lane < 2; ++lane) {
        Biquad a = shelfStage(), b = highPassStage();
        for (size_t i = 0; i < frames; ++i) {
            double y = b.run(a.run(stereo[2 * i + lane]));
            power[i] += y * y;
        }
    }
    // 400 ms blocks every 100 ms.
    const size_t block = size_t(0.4 * kRate), hop = size_t(0.1 * kRate);
    std::vector<double> blocks;
    std::vector<double> prefix(frames + 1, 0.0);
    for (size_t i = 0; i < frames; ++i) prefix[i + 1] = prefix[i] + power[i];
    for (size_t start = 0; start + block <= frames; start += hop)
        blocks.push_back((prefix[start + block] - prefix[start]) / double(block));
    auto lufs = [](double z) { return -0.691 + 10.0 * std::log10(std::max(z, 1e-30)); };
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double z : blocks)
            if (lufs(z) > gate) sum += z, ++n;
        // An input under 17640 frames has no blocks; the mean of 0 then reads as about -300.7.
        return n ? sum / n : 0.0;
    };
    // A first mean of -23 puts the second gate at -33.
    double relative = lufs(gatedMean(-70.0)) - 10.0;
    return lufs(gatedMean(std::max(relative, -70.0)));
}

double truePeakDb(const std::vector<float>& stereo) {
    // Four phases of a Hann-windowed sinc interpolator, 32 taps each (a little stricter than the
    // shorter filters meters use).
    const int taps = 32, phases = 4;
    double h[phases][taps];
    for (int p = 0; p < phases; ++p)
        for (int t = 0; t < taps; ++t) {
            // Phase p estimates the point p/4 of a frame after tap 15. At p = 0 that tap weighs 1
            // and the others practically 0.
            double x = double(t - taps / 2 + 1) - double(p) / phases;  // distance from the new point
            double sinc = x == 0.0 ? 1.0 : std::sin(kPiL * x) / (kPiL * x);
            double w = 0.5 + 0.5 * std::cos(kPiL * x / (taps / 2));
            h[p][t] = sinc * w;
        }
    size_t frames = stereo.size() / 2;
    double peak = 0;
    for (int lane = 0; lane < 2; ++lane)
        for (size_t i = 0; i + taps < frames; ++i)
            for (int p = 0; p < phases; ++p) {
                double v = 0;
                for (int t = 0; t < taps; ++t) v += h[p][t] * stereo[2 * (i + t) + lane];
                peak = std::max(peak, std::fabs(v));
            }
    return 20.0 * std::log10(std::max(peak, 1e-30));
}
