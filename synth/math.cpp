// Shared math of the modules. Only plain IEEE arithmetic, so that the 32-bit and 64-bit builds
// give the same bits under the render thread's control register.
#include <cmath>
#include <cstring>

#include "synth/synth.h"

double floorLarge(double x) { return std::floor(x); }  // exact in every library

Pair pow2(Pair x) { return {pow2(x.l), pow2(x.r)}; }

Pair noise2() {
    synth.noiseState[0] *= 16007u;
    synth.noiseState[1] *= 16007u;
    const double scale = 1.0 / 2147483648.0;
    return {double(int32_t(synth.noiseState[0])) * scale, double(int32_t(synth.noiseState[1])) * scale};
}

double timeCoefficient(double t) {
    return pow2(-4.6051701859687455 / (t * 5644.796875) * 1.4426950408815173);
}
