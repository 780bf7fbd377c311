// The two-lane math of the run kernels gives the scalar functions' bits in each lane, under the
// render thread's control register, at the edges where the scalar code clamps or truncates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "synth/lanes.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct LaneCase {
    const char* name;
    double (*scalar)(double);
    Lanes (*both)(Lanes);
    double range = kInf;  // inputs beyond it (and NaNs) are outside what the function takes
};

double fastSinOf(double x) { return fastSin(x); }
double fastCosOf(double x) { return fastCos(x); }
double pow2Of(double x) { return pow2(x); }
double log2FastOf(double x) { return log2Fast(x); }
Lanes fastSinLOf(Lanes x) { return fastSinL(x); }
Lanes fastCosLOf(Lanes x) { return fastCosL(x); }
double absOf(double x) { return x < 0.0 ? -x : x; }
Lanes absLOf(Lanes x) { return absL(x); }
Lanes fastSinInRangeLOf(Lanes x) { return fastSinInRangeL(x); }

// Values around the clamps, the truncation, the exponent range, flushed subnormals and the
// non-finite ones.
const double kInputs[] = {0.0,     -0.0,    1.0,     -1.0,     0.5,      -0.5,     3.999999, -3.999999,
                          1e-300,  -1e-300, 4e-310,  -4e-310,  1022.7,   1023.5,   1024.2,   -1022.3,
                          -1074.9, -1080.0, 1100.0,  -1100.0,  1100.5,   -1100.5,  2.1e9,    -2.1e9,
                          1e300,   -1e300,  kInf,    -kInf,    kNaN,     -kNaN,    1.0e-5,   6.2831853,
                          3.1415926535846666,    -3.1415926535846666,    100000.25,          1e-10};

TEST(Lanes, MatchTheScalarFunctionsBitForBitInBothLanes) {
    const LaneCase cases[] = {
        {"pow2", pow2Of, pow2L},
        {"log2Fast", log2FastOf, log2FastL},
        {"fastSin", fastSinOf, fastSinLOf},
        {"fastCos", fastCosOf, fastCosLOf},
        {"abs", absOf, absLOf},
        {"fastSinInRange", fastSinOf, fastSinInRangeLOf, 1e9},
    };
    uint32_t saved = enterRenderCsr();
    for (const LaneCase& c : cases) {
        for (double a : kInputs) {
            if (!(std::fabs(a) < c.range)) continue;
            for (double b : {a, -a, 0.75, c.range == kInf ? kNaN : 0.25}) {
                alignas(16) double out[2];
                _mm_store_pd(out, c.both(_mm_set_pd(b, a)));
                double expectA = c.scalar(a), expectB = c.scalar(b);
                EXPECT_EQ(bitsOf(out[0]), bitsOf(expectA)) << c.name << "(" << a << ") left: " << out[0] << " against " << expectA;
                EXPECT_EQ(bitsOf(out[1]), bitsOf(expectB)) << c.name << "(" << b << ") right: " << out[1] << " against " << expectB;
            }
        }
    }
    leaveRenderCsr(saved);
}

}  // namespace
