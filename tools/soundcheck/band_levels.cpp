/*
 * Measures band levels by averaging the spectra of overlapping windows over both lanes of an
 * interleaved buffer. bandPower does the work: it cuts the time range into windows, runs fft on
 * each lane and adds the bin powers to the bands. melodyMarginDb calls it twice with the same
 * centres, once per buffer, and compares the results through powerDb.
 */
#include "tools/soundcheck/band_levels.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double kRate = 44100.0;
constexpr double kPiL = 3.14159265358979323846;

// Transforms in place by radix 2; a.size() must be a power of two, since len doubles on each pass
// until it reaches n.
void fft(std::vector<std::complex<double>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        // Steps j through bit-reversed order by carrying from the top bit down: for n = 8, i = 1,
        // 2, 3 gives j = 4, 2, 6.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2 * kPiL / double(len);
        std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}


}  // namespace

std::vector<double> bandPower(const std::vector<float>& s, double fromMs, double toMs,
                              const std::vector<double>& centres, double widthOctaves) {
    const size_t n = 8192;
    std::vector<double> power(centres.size(), 0.0);
    size_t frames = s.size() / 2;
    size_t a = size_t(fromMs * kRate / 1000), b = std::min(frames, size_t(toMs * kRate / 1000));
    int windows = 0;
    std::vector<double> hann(n);
    for (size_t i = 0; i < n; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * kPiL * double(i) / double(n));
    // Windows overlap by half and must end by b, so a range under 8192 frames (about 186 ms) has
    // none and yields zero power.
    for (size_t start = a; start + n <= b; start += n / 2, ++windows) {
        for (int lane = 0; lane < 2; ++lane) {
            std::vector<std::complex<double>> x(n);
            for (size_t i = 0; i < n; ++i) x[i] = s[2 * (start + i) + lane] * hann[i];
            fft(x);
            // Bin 0 is the constant offset, and for real input the upper half mirrors the lower
            // one.
            for (size_t k = 1; k < n / 2; ++k) {
                double f = double(k) * kRate / double(n), p = std::norm(x[k]);
                for (size_t c = 0; c < centres.size(); ++c)
                    if (f >= centres[c] * std::pow(2.0, -widthOctaves / 2) && f < centres[c] * std::pow(2.0, widthOctaves / 2))
                        power[c] += p;
            }
        }
    }
    // Full-scale sine in one lane through the Hann window: (n/4)^2 per lane after the two halves.
    double norm = windows > 0 ? 1.0 / (double(windows) * 2 * (double(n) / 4) * (double(n) / 4) * 2) : 0;
    for (double& p : power) p *= norm;
    return power;
}

std::vector<double> octaveCentres() {
    std::vector<double> centres;
    for (double c = 62.5; c < 20000; c *= 2) centres.push_back(c);
    return centres;
}

// The floor of 1e-20 turns silence into -200 dB instead of minus infinity.
double powerDb(double power) { return 10 * std::log10(std::max(power, 1e-20)); }

double melodyMarginDb(const std::vector<float>& melody, const std::vector<float>& rest, double fromMs,
                      double toMs) {
    std::vector<double> centres;
    for (double c = 100; c < 12000; c *= std::pow(2.0, 1.0 / 3)) centres.push_back(c);
    std::vector<double> pm = bandPower(melody, fromMs, toMs, centres, 1.0 / 3);
    std::vector<double> pr = bandPower(rest, fromMs, toMs, centres, 1.0 / 3);
    double total = 0, weighted = 0;
    for (double p : pm) total += p;
    // A silent melody skips the loop and returns 0, which avoids a division by zero. Shares of
    // 0.75 at +6 dB and 0.25 at -2 dB give 4 dB.
    for (size_t c = 0; c < centres.size() && total > 0; ++c)
        weighted += pm[c] / total * (powerDb(pm[c]) - powerDb(pr[c]));
    return weighted;
}
