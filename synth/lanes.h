// Both lanes of a stereo pair in one SSE2 register, for the run kernels: every function gives,
// bit for bit, what the scalar code of the modules gives lane by lane.
#pragma once
#include <emmintrin.h>

#include "synth/synth.h"

using Lanes = __m128d;

inline Lanes lanes(const Pair& p) { return _mm_load_pd(&p.l); }
inline Lanes lanes(double v) { return _mm_set1_pd(v); }
inline void store(Pair& p, Lanes v) { _mm_store_pd(&p.l, v); }
// + - * / are the compiler's own lane-wise operations on the vector type.
// Masks: all bits set where the comparison holds.
inline Lanes less(Lanes a, Lanes b) { return _mm_cmplt_pd(a, b); }
inline Lanes lessEqual(Lanes a, Lanes b) { return _mm_cmple_pd(a, b); }
inline Lanes greater(Lanes a, Lanes b) { return _mm_cmpgt_pd(a, b); }
inline Lanes greaterEqual(Lanes a, Lanes b) { return _mm_cmpge_pd(a, b); }
// mask ? a : b
inline Lanes select(Lanes mask, Lanes a, Lanes b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
// a < b ? a : b and a > b ? a : b, as minD and maxD (MINPD and MAXPD return b otherwise).
inline Lanes minL(Lanes a, Lanes b) { return _mm_min_pd(a, b); }
inline Lanes maxL(Lanes a, Lanes b) { return _mm_max_pd(a, b); }
inline Lanes negate(Lanes a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
// x < 0 ? -x : x, signed zeros included.
inline Lanes absL(Lanes x) { return select(less(x, lanes(0.0)), negate(x), x); }

// floorD of both lanes.
inline Lanes floorL(Lanes x) {
    Lanes inRange = _mm_and_pd(greater(x, lanes(-2.0e9)), less(x, lanes(2.0e9)));
    if (_mm_movemask_pd(inRange) != 3) {
        alignas(16) double v[2];
        _mm_store_pd(v, x);
        return _mm_set_pd(floorD(v[1]), floorD(v[0]));
    }
    Lanes t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));  // the render thread truncates
    return t - _mm_and_pd(greater(t, x), lanes(1.0));
}
inline Lanes fracL(Lanes x) { return x - floorL(x); }

inline Lanes fastSinL(Lanes x) {
    x = x - lanes(kTwoPiD) * floorL(x / lanes(kTwoPiD));
    x = select(greater(x, lanes(kPiD)), x - lanes(kTwoPiD), x);
    Lanes ax = absL(x);
    Lanes y = lanes(1.273239544723765) * x - lanes(0.40528473456652137) * x * ax;
    Lanes ay = absL(y);
    return y + lanes(0.225) * (y * ay - y);
}
