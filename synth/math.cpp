// Shared math of the modules. Only plain IEEE arithmetic, so that the 32-bit and 64-bit builds
// give the same bits under the render thread's control register.
#include <cmath>
#include <cstring>

#include "synth/synth.h"

double floorLarge(double x) { return std::floor(x); }  // exact in every library

double pow2(double x) {
    // Far outside the exponent range the result is 0 or huge either way; keeps the cast defined.
    if (x < -1100.0) x = -1100.0;
    if (x > 1100.0) x = 1100.0;
    int32_t n = int32_t(x);  // toward zero
    double f = x - double(n);
    double p = ((((((0.00015465324084118492 * f + 0.001339529154378738) * f +
                    0.009618039911742926) * f + 0.05550340654008323) * f +
                  0.24022651101404335) * f + 0.693147200072417) * f + 0.9999999999708962);
    int32_t e = n + 1023;
    if (e < 0) e = 0;
    if (e > 2046) e = 2046;
    uint64_t bits = uint64_t(e) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

Pair pow2(Pair x) { return {pow2(x.l), pow2(x.r)}; }

double log2Fast(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int32_t e = int32_t((bits >> 52) & 0x7FF) - 1023;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);
    double t = (m - 1.0) / (m + 1.0);
    double u = t * t;
    return t * ((((0.41098153827988426 * u + 0.4021554831706453) * u + 0.5775501462703687) * u +
                 0.9617878060016665) * u + 2.8853901278343983) + double(e);
}

Pair noise2() {
    synth.noiseState[0] *= 16007u;
    synth.noiseState[1] *= 16007u;
    const double scale = 1.0 / 2147483648.0;
    return {double(int32_t(synth.noiseState[0])) * scale, double(int32_t(synth.noiseState[1])) * scale};
}

double timeCoefficient(double t) {
    return pow2(-4.6051701859687455 / (t * 5644.796875) * 1.4426950408815173);
}
