// Both lanes of a stereo pair in one SSE2 register, for the run kernels: every function gives,
// bit for bit, what the scalar code of the modules gives lane by lane.
#pragma once
#include <emmintrin.h>

#include "synth/synth.h"

using Lanes = __m128d;

inline Lanes lanes(const Pair& p) { return _mm_load_pd(&p.l); }
inline Lanes lanes(double v) { return _mm_set1_pd(v); }
inline void store(Pair& p, Lanes v) { _mm_store_pd(&p.l, v); }
inline bool sameBits(const Pair& a, const Pair& b) {
    __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(&a));
    __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(&b));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
}
// Whether every one of the first n frames of a run holds the bits of its first.
inline bool uniformRun(const Pair* run, int n) {
    for (int f = 1; f < n; ++f)
        if (!sameBits(run[f], run[0])) return false;
    return true;
}
// + - * / are the compiler's own lane-wise operations on the vector type.
// Masks: all bits set where the comparison holds.
inline Lanes less(Lanes a, Lanes b) { return _mm_cmplt_pd(a, b); }
inline Lanes lessEqual(Lanes a, Lanes b) { return _mm_cmple_pd(a, b); }
inline Lanes greater(Lanes a, Lanes b) { return _mm_cmpgt_pd(a, b); }
inline Lanes greaterEqual(Lanes a, Lanes b) { return _mm_cmpge_pd(a, b); }
// mask ? a : b, lane by lane for masks from the comparisons (b's bits, with those that differ
// in a flipped where the mask is set: two operations where a ^ b is the same in every frame).
inline Lanes select(Lanes mask, Lanes a, Lanes b) {
    return _mm_xor_pd(b, _mm_and_pd(mask, _mm_xor_pd(a, b)));
}
// a < b ? a : b and a > b ? a : b, as minD and maxD (MINPD and MAXPD return b otherwise).
inline Lanes minL(Lanes a, Lanes b) { return _mm_min_pd(a, b); }
inline Lanes maxL(Lanes a, Lanes b) { return _mm_max_pd(a, b); }
inline Lanes negate(Lanes a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
// x < 0 ? -x : x, signed zeros included: the sign bit flipped where x < 0.
inline Lanes absL(Lanes x) { return _mm_xor_pd(x, _mm_and_pd(less(x, lanes(0.0)), lanes(-0.0))); }

// floorD of both lanes known to lie inside (-2e9, 2e9): truncation, as floorD casts.
inline Lanes floorInRangeL(Lanes x) {
    Lanes t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    return t - _mm_and_pd(greater(t, x), lanes(1.0));
}
// floorD of both lanes.
inline Lanes floorL(Lanes x) {
    Lanes inRange = _mm_and_pd(greater(x, lanes(-2.0e9)), less(x, lanes(2.0e9)));
    if (_mm_movemask_pd(inRange) != 3) {
        alignas(16) double v[2];
        _mm_store_pd(v, x);
        return _mm_set_pd(floorD(v[1]), floorD(v[0]));
    }
    return floorInRangeL(x);
}
inline Lanes fracL(Lanes x) { return x - floorL(x); }
inline Lanes fracInRangeL(Lanes x) { return x - floorInRangeL(x); }

// fastSin's polynomial on x reduced to [0, 2 pi).
inline Lanes sinReducedL(Lanes x) {
    x = select(greater(x, lanes(kPiD)), x - lanes(kTwoPiD), x);
    Lanes ax = absL(x);
    Lanes y = lanes(1.273239544723765) * x - lanes(0.40528473456652137) * x * ax;
    Lanes ay = absL(y);
    return y + lanes(0.225) * (y * ay - y);
}
inline Lanes fastSinL(Lanes x) { return sinReducedL(x - lanes(kTwoPiD) * floorL(x / lanes(kTwoPiD))); }
// The same where x / 2 pi lies inside (-2e9, 2e9), or where nothing reads the other lanes' results.
inline Lanes fastSinInRangeL(Lanes x) {
    return sinReducedL(x - lanes(kTwoPiD) * floorInRangeL(x / lanes(kTwoPiD)));
}

// pow2 of both lanes: the same clamps, truncation, polynomial and exponent bits.
inline Lanes pow2L(Lanes x) {
    x = select(less(x, lanes(-1100.0)), lanes(-1100.0), x);
    x = select(greater(x, lanes(1100.0)), lanes(1100.0), x);
    __m128i n = _mm_cvttpd_epi32(x);  // toward zero, in the two low 32-bit lanes
    Lanes f = x - _mm_cvtepi32_pd(n);
    Lanes p = ((((((lanes(0.00015465324084118492) * f + lanes(0.001339529154378738)) * f +
                   lanes(0.009618039911742926)) * f + lanes(0.05550340654008323)) * f +
                 lanes(0.24022651101404335)) * f + lanes(0.693147200072417)) * f + lanes(0.9999999999708962));
    __m128i e = _mm_add_epi32(n, _mm_set1_epi32(1023));
    e = _mm_andnot_si128(_mm_cmplt_epi32(e, _mm_setzero_si128()), e);  // below 0: 0
    __m128i high = _mm_cmpgt_epi32(e, _mm_set1_epi32(2046));
    e = _mm_or_si128(_mm_and_si128(high, _mm_set1_epi32(2046)), _mm_andnot_si128(high, e));
    __m128i bits = _mm_slli_epi64(_mm_unpacklo_epi32(e, _mm_setzero_si128()), 52);
    return p * _mm_castsi128_pd(bits);
}

// log2Fast of both lanes.
inline Lanes log2FastL(Lanes x) {
    __m128i bits = _mm_castpd_si128(x);
    __m128i biased = _mm_and_si128(_mm_srli_epi64(bits, 52), _mm_set1_epi64x(0x7FF));
    __m128i e = _mm_sub_epi32(_mm_shuffle_epi32(biased, _MM_SHUFFLE(3, 1, 2, 0)), _mm_set1_epi32(1023));
    Lanes m = _mm_or_pd(_mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x000FFFFFFFFFFFFFll))),
                        _mm_castsi128_pd(_mm_set1_epi64x(0x3FF0000000000000ll)));
    Lanes t = (m - lanes(1.0)) / (m + lanes(1.0));
    Lanes u = t * t;
    return t * ((((lanes(0.41098153827988426) * u + lanes(0.4021554831706453)) * u + lanes(0.5775501462703687)) * u +
                 lanes(0.9617878060016665)) * u + lanes(2.8853901278343983)) + _mm_cvtepi32_pd(e);
}

inline Lanes fastCosL(Lanes x) { return fastSinL(x + lanes(kPiD * 0.5)); }

// out[f] = ((0 + run(0)[f]) + run(1)[f]) + ... over the first n frames of a run, count runs
// added in that order, eight frames at a time in registers. Frames from n to the end of the
// block are summed too, from whatever the runs hold there (every run buffer is kRunFrames long).
static_assert(kRunFrames % 8 == 0, "sumOfRuns sums whole blocks of eight frames");
template <class Run>
inline void sumOfRuns(Pair* out, int count, Run run, int n) {
    for (int base = 0; base < n; base += 8) {
        Lanes acc[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) acc[k] = _mm_setzero_pd();
        for (int j = 0; j < count; ++j) {
            const Pair* x = run(j) + base;
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) acc[k] = acc[k] + lanes(x[k]);
        }
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) store(out[base + k], acc[k]);
    }
}
