/*
 * Evaluates keyed curves and holds the key tables of the show's animation. A Spline only points at
 * a flat float table in which a key is a parameter followed by its values; evaluateSpline finds
 * the keys around x and blends them, handing Catmull-Rom curves to evaluateCatmullRom. The typed
 * evaluators are thin wrappers that supply a buffer of the right size. The static curves share one
 * packed pool, which buildStaticSplines cuts up row by row, so it must run before staticSpline
 * results are evaluated.
 */
#include "mesh/spline.h"

// Keeps the pointer without copying, so the table must outlive the spline. keyCount counts keys,
// not floats: the table holds stride * keyCount floats.
Spline& initSpline(Spline& spline, int32_t stride, const float* data, int32_t keyCount,
                   int32_t mode) {
    spline.data = data;
    spline.stride = stride;
    spline.keyCount = keyCount;
    spline.mode = mode;
    return spline;
}

// Touches only the parameter slot of a key. With 12 floats and stride 4 the three keys get 0 / 8,
// 4 / 8 and 8 / 8, that is 0, 0.5 and 1. It needs at least two keys, since with one the divisor is
// zero.
void setUniformParameters(float* table, int32_t floatCount, int32_t stride) {
    for (int32_t i = 0; i < floatCount; i += stride)
        table[i] = static_cast<float>(i) / static_cast<float>(floatCount - stride);
}

// Parameters must not decrease and there must be at least one key. Outside the key range the curve
// holds its first or last key.
void evaluateCatmullRom(const float* table, int32_t keyCount, int32_t m, float x, float* out) {
    const int32_t stride = m + 1;
    // Stops at the first key at or above x. Where keys share a parameter, x exactly on it returns
    // the first of the run, while x just beyond starts from the last. Curve 3 gives 0.6484375 at
    // 22016 and continues from -0.026855469 right after; evaluateSpline's own search takes the
    // last key at the shared parameter instead.
    int32_t i = 0;
    while (i < keyCount && table[i * stride] < x) ++i;
    const float* key;
    if (i == keyCount) {
        key = table + (keyCount - 1) * stride;
    } else if (i == 0 || table[i * stride] == x) {
        key = table + i * stride;
    } else {
        // No single key answers: x lies strictly between keys i - 1 and i, so i is at least 1 and
        // p1 - p0 below cannot be zero.
        key = nullptr;
    }
    if (key != nullptr) {
        for (int32_t k = 0; k < m; ++k) out[k] = key[1 + k];
        return;
    }
    const float p0 = table[(i - 1) * stride], p1 = table[i * stride];
    const float t = (x - p0) / (p1 - p0);
    const float t2 = t * t, t3 = t2 * t;
    // The weights sum to 1 for every t; at t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625,
    // so the curve can overshoot its keys. The distance between keys enters only through t, and
    // the tangents treat keys as evenly spaced.
    const float w[4] = {
        0.5f * (-t3 + 2.0f * t2 - t),
        0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f),
        0.5f * (-3.0f * t3 + 4.0f * t2 + t),
        0.5f * (t3 - t2),
    };
    // Neighbours beyond either end repeat the end key.
    int32_t keys[4] = {i - 2, i - 1, i, i + 1};
    // In the first segment, i = 1, the indices -1, 0, 1, 2 become 0, 0, 1, 2; with only two keys
    // they become 0, 0, 1, 1.
    for (int32_t& k : keys) k = k < 0 ? 0 : (k > keyCount - 1 ? keyCount - 1 : k);
    for (int32_t k = 0; k < m; ++k) out[k] = 0.0f;
    for (int32_t j = 0; j < 4; ++j) {
        const float* v = table + keys[j] * stride + 1;
        for (int32_t k = 0; k < m; ++k) out[k] += w[j] * v[k];
    }
}

// In Catmull-Rom mode n is ignored and stride - 1 values are written, so out must have room for
// that many. In the other modes n may be smaller than stride - 1, which reads just the leading
// values.
void evaluateSpline(const Spline& spline, float x, int32_t n, float* out) {
    if (spline.mode == kSplineCatmullRom) {
        evaluateCatmullRom(spline.data, spline.keyCount, spline.stride - 1, x, out);
        return;
    }
    const float* d = spline.data;
    const int32_t s = spline.stride;
    // The last key at or below x; a run of equal parameters is passed to its end, so the curve
    // jumps there.
    int32_t j = 0;
    // Key 0 is the starting answer even when x lies before it. Curve 15 has keys at 0, 9216 and
    // 9216: x = 9216 gives j = 2, and the value switches to 0.079589844 at that very millisecond.
    for (int32_t k = 1; k < spline.keyCount && d[k * s] <= x; ++k) j = k;
    const float* a = d + j * s;
    // Also the path for single-key curves, which are constant; it keeps b from pointing past the
    // table.
    if (j == spline.keyCount - 1) {
        for (int32_t k = 0; k < n; ++k) out[k] = a[1 + k];
        return;
    }
    const float* b = a + s;
    float f;
    // Meets x before a curve whose first two keys share a parameter, such as curve 35 before
    // 29440. f = 0 then holds the first key, where the division would have a zero divisor.
    if (a[0] == b[0]) {
        f = x > b[0] ? 1.0f : 0.0f;
    } else {
        f = saturate((x - a[0]) / (b[0] - a[0]));
    }
    // Eases in and out of both keys. Curve 32 at 4728 has f = 248 / 992 = 0.25, which becomes
    // 0.0625 * 2.5 = 0.15625.
    if (spline.mode == kSplineSmooth) f = f * f * (3.0f - 2.0f * f);
    for (int32_t k = 0; k < n; ++k) out[k] = a[1 + k] + (b[1 + k] - a[1 + k]) * f;
}

// The single float is enough for a Catmull-Rom curve only if its stride is 2; the wrappers below
// likewise need strides of 3, 4 and 5 in that mode.
float evaluateScalar(const Spline& spline, float x) {
    float v;
    evaluateSpline(spline, x, 1, &v);
    return v;
}

Vec2 evaluateVec2(const Spline& spline, float x) {
    float v[2];
    evaluateSpline(spline, x, 2, v);
    return {v[0], v[1]};
}

Vec3 evaluateVec3(const Spline& spline, float x) {
    float v[3];
    evaluateSpline(spline, x, 3, v);
    return {v[0], v[1], v[2]};
}

Vec4 evaluateVec4(const Spline& spline, float x) {
    float v[4];
    evaluateSpline(spline, x, 4, v);
    return {v[0], v[1], v[2], v[3]};
}

// The fourth value is interpolated before the exponential, so brightness fades by ratio and not by
// even steps: halfway between 0 and 0.4 the factor is 10 - 1 = 9, not half of 99. At 0 the colour
// is black.
Vec3 evaluateColour(const Spline& spline, float x) {
    Vec4 c = evaluateVec4(spline, x);
    float intensity = power(10.0f, 5.0f * c.w) - 1.0f;
    return Vec3{c.x, c.y, c.z} * intensity;
}

// out needs stride floats, one more than evaluateSpline would write. Evaluating a constant vector
// such as curve 5 would lose its first component, which sits in the parameter slot.
void readFirstKey(const Spline& spline, float* out) {
    for (int32_t k = 0; k < spline.stride; ++k) out[k] = spline.data[k];
}

// ---- the show's animation curves ------------------------------------------------------------

namespace {

// (stride, keys, mode) per curve. Modes 0, 3 and 5 all interpolate linearly; the single-key
// rows of mode 3 are constant vectors read with readFirstKey, so their first float is a value.
const StaticSplineRow kRows[kStaticSplineCount] = {
    {5, 1, 5},  // 0
    {5, 1, 5},  // 1
    {2, 5, 5},  // 2
    {2, 20, 2},  // 3
    {3, 10, 2},  // 4
    {4, 1, 3},  // 5
    {5, 3, 5},  // 6
    {5, 1, 5},  // 7
    {5, 1, 5},  // 8
    {5, 1, 5},  // 9
    {5, 5, 5},  // 10
    {4, 1, 3},  // 11
    {5, 1, 5},  // 12
    {5, 1, 5},  // 13
    {4, 1, 3},  // 14
    {2, 3, 0},  // 15
    {5, 3, 5},  // 16
    {5, 3, 5},  // 17
    {5, 5, 0},  // 18
    {5, 2, 5},  // 19
    {5, 2, 5},  // 20
    {5, 2, 5},  // 21
    {5, 7, 2},  // 22
    {5, 2, 5},  // 23
    {5, 2, 5},  // 24
    {5, 2, 5},  // 25
    {5, 1, 5},  // 26
    {4, 6, 0},  // 27
    {5, 14, 2},  // 28
    {4, 1, 3},  // 29
    {5, 1, 5},  // 30
    {5, 1, 5},  // 31
    {2, 4, 1},  // 32
    {2, 12, 5},  // 33
    {5, 1, 5},  // 34
    {5, 4, 5},  // 35
    {5, 4, 5},  // 36
    {5, 3, 5},  // 37
    {5, 2, 5},  // 38
    {4, 1, 3},  // 39
    {5, 2, 5},  // 40
    {4, 1, 3},  // 41
    {4, 1, 3},  // 42
    {5, 1, 5},  // 43
    {5, 1, 5},  // 44
    {2, 4, 5},  // 45
};

// Keys of all curves back to back, one key per line. Parameters are show milliseconds.
const float kPool[] = {
    // 0
    0.0f, 0.0099487305f, 0.119628906f, 1.0f, 0.029907227f,
    // 1
    0.0f, 0.25f, 0.44921875f, 0.59765625f, 0.125f,
    // 2
    0.0f, 0.29882812f,
    8000.0f, 0.29882812f,
    18944.0f, -0.48828125f,
    23936.0f, -0.48828125f,
    34816.0f, 0.5078125f,
    // 3
    6240.0f, 5.0625f,
    8192.0f, 4.78125f,
    11520.0f, 5.28125f,
    15040.0f, 4.5f,
    18048.0f, 5.25f,
    20352.0f, 5.125f,
    21504.0f, 5.125f,
    21760.0f, 4.84375f,
    21888.0f, 3.296875f,
    22016.0f, 0.6484375f,
    22016.0f, -0.026855469f,
    23424.0f, -2.671875f,
    25984.0f, -5.0625f,
    29952.0f, -6.9375f,
    29952.0f, -6.9375f,
    29952.0f, -10.0f,
    33280.0f, -16.0f,
    36608.0f, -22.5f,
    41984.0f, -37.5f,
    51712.0f, -78.5f,
    // 4
    0.0f, -1.7578125f, 12.125f,
    8000.0f, -1.484375f, 12.3125f,
    8896.0f, -0.8671875f, 11.25f,
    10240.0f, 0.49609375f, 9.9375f,
    11968.0f, 2.90625f, 9.375f,
    14976.0f, 7.71875f, 10.875f,
    16768.0f, 9.3125f, 12.5625f,
    18944.0f, 9.6875f, 15.75f,
    20864.0f, 9.625f, 15.9375f,
    21632.0f, 9.75f, 15.8125f,
    // 5
    0.19921875f, 0.49609375f, 0.796875f, 0.0f,
    // 6
    0.0f, 0.171875f, 0.484375f, 0.796875f, 0.12988281f,
    29952.0f, 0.171875f, 0.484375f, 0.796875f, 0.12988281f,
    29952.0f, 0.171875f, 0.484375f, 0.796875f, 0.1796875f,
    // 7
    0.0f, 0.061523438f, 0.49023438f, 1.0f, 0.012512207f,
    // 8
    0.0f, 1.0f, 0.69921875f, 0.4609375f, 0.65625f,
    // 9
    0.0f, 0.11376953f, 0.6328125f, 1.0f, 0.234375f,
    // 10
    0.0f, 1.0f, 0.6484375f, 0.5f, 0.0f,
    37120.0f, 1.0f, 0.6484375f, 0.5f, 0.0f,
    37888.0f, 1.0f, 0.77734375f, 0.50390625f, 0.0049743652f,
    40192.0f, 0.21289062f, 0.9140625f, 1.0f, 0.09033203f,
    52480.0f, 1.0f, 0.73046875f, 1.0f, 0.44921875f,
    // 11
    0.19921875f, 0.59765625f, 0.796875f, 0.19921875f,
    // 12
    0.0f, 1.0f, 1.0f, 1.0f, 0.578125f,
    // 13
    0.0f, 1.0f, 1.0f, 1.0f, 0.41992188f,
    // 14
    0.19921875f, 0.59765625f, 0.796875f, 0.2890625f,
    // 15
    0.0f, 0.0099487305f,
    9216.0f, 0.0099487305f,
    9216.0f, 0.079589844f,
    // 16
    0.0f, 1.0f, 1.0f, 1.0f, 0.546875f,
    9216.0f, 1.0f, 1.0f, 1.0f, 0.59765625f,
    9216.0f, 1.0f, 1.0f, 1.0f, 0.25f,
    // 17
    0.0f, 1.0f, 1.0f, 1.0f, 0.44921875f,
    9216.0f, 1.0f, 1.0f, 1.0f, 0.44921875f,
    9216.0f, 1.0f, 1.0f, 1.0f, 0.14941406f,
    // 18
    0.0f, -40.0f, 40.0f, -40.0f, 0.5f,
    9216.0f, -35.0f, 10.0f, -35.0f, 0.69921875f,
    12032.0f, -30.0f, 0.0f, -35.0f, 1.34375f,
    19968.0f, -28.0f, 15.0f, -1.0f, 0.3984375f,
    23680.0f, -28.0f, -10.0f, 12.0f, 1.1484375f,
    // 19
    199680.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    209920.0f, 1.0f, 1.0f, 1.0f, 0.546875f,
    // 20
    199680.0f, 1.0f, 1.0f, 1.0f, 0.099609375f,
    209920.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    // 21
    199680.0f, 0.19921875f, 0.59765625f, 0.796875f, 0.19921875f,
    209920.0f, 0.19921875f, 0.59765625f, 0.796875f, 0.16992188f,
    // 22
    0.0f, 75.0f, -30.0f, -110.0f, 0.0f,
    4000.0f, 80.0f, -16.0f, -80.0f, 10.0f,
    8000.0f, 88.0f, -10.0f, -50.0f, -5.0f,
    10944.0f, 90.0f, 0.0f, -20.0f, 5.0f,
    14144.0f, 95.0f, 10.0f, 10.0f, 30.0f,
    22912.0f, 110.0f, 12.0f, 60.0f, 0.0f,
    34816.0f, 102.0f, 15.0f, 150.0f, -5.0f,
    // 23
    199680.0f, 0.3984375f, 0.75f, 0.796875f, 0.36914062f,
    209920.0f, 0.19921875f, 0.59765625f, 0.796875f, 0.14941406f,
    // 24
    199680.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    209920.0f, 1.0f, 1.0f, 1.0f, 0.14941406f,
    // 25
    199680.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 1.0f, 0.69921875f, 0.4609375f, 0.0099487305f,
    // 26
    0.0f, 1.0f, 1.0f, 1.0f, 0.29882812f,
    // 27
    79872.0f, 580.0f, 14.0f, 300.0f,
    79872.0f, 280.0f, 14.0f, 170.0f,
    119808.0f, 280.0f, 14.0f, 170.0f,
    121856.0f, 344.0f, 79.0f, 40.0f,
    219136.0f, 344.0f, 79.0f, 40.0f,
    224256.0f, 648.0f, 14.0f, -120.0f,
    // 28
    0.0f, 828.0f, -32.0f, 270.0f, -38.0f,
    8000.0f, 776.0f, -32.0f, 336.0f, -35.0f,
    17920.0f, 648.0f, -10.0f, 380.0f, -90.0f,
    22912.0f, 600.0f, 5.0f, 360.0f, -125.0f,
    29952.0f, 556.0f, 7.0f, 320.0f, -150.0f,
    45824.0f, 512.0f, 7.0f, 212.0f, -140.0f,
    47872.0f, 484.0f, 7.0f, 195.0f, -65.0f,
    54784.0f, 440.0f, 7.0f, 210.0f, -65.0f,
    79872.0f, 300.0f, 10.0f, 230.0f, -95.0f,
    84992.0f, 284.0f, 10.0f, 210.0f, -185.0f,
    92672.0f, 300.0f, 15.0f, 150.0f, -200.0f,
    102912.0f, 328.0f, 62.0f, 70.0f, -200.0f,
    119808.0f, 330.0f, 65.0f, 70.0f, -190.0f,
    128512.0f, 334.0f, 90.0f, 60.0f, -195.0f,
    // 29
    0.3984375f, 0.75f, 0.796875f, 0.19921875f,
    // 30
    0.0f, 0.5f, 0.328125f, 1.0f, 0.1796875f,
    // 31
    0.0f, 0.69921875f, 0.34960938f, 1.0f, 0.45898438f,
    // 32
    4480.0f, 0.0f,
    5472.0f, 1.0f,
    5472.0f, 1.0f,
    7200.0f, 0.0f,
    // 33
    0.0f, 0.0f,
    8000.0f, 0.0f,
    8960.0f, 0.125f,
    9984.0f, 3.0f,
    10048.0f, 0.0099487305f,
    10176.0f, 0.0099487305f,
    10496.0f, 4.0f,
    16000.0f, 5.0f,
    25600.0f, 5.0f,
    25856.0f, 0.0099487305f,
    25984.0f, 0.0099487305f,
    26240.0f, 5.0f,
    // 34
    0.0f, 0.13964844f, 0.33984375f, 1.0f, 0.03491211f,
    // 35
    29440.0f, 1.0f, 0.69921875f, 0.45898438f, 0.6796875f,
    29440.0f, 1.0f, 0.75f, 0.3984375f, 0.48828125f,
    38912.0f, 1.0f, 0.75f, 0.3984375f, 0.48828125f,
    38912.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    // 36
    38912.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    38912.0f, 1.0f, 0.796875f, 0.359375f, 0.7265625f,
    99840.0f, 1.0f, 0.796875f, 0.359375f, 0.7265625f,
    100352.0f, 0.3984375f, 1.0f, 1.0f, 0.5f,
    // 37
    99840.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    99840.0f, 1.0f, 0.69921875f, 0.3984375f, 0.75f,
    109568.0f, 1.0f, 0.69921875f, 0.3984375f, 0.98828125f,
    // 38
    99840.0f, 0.11376953f, 0.6328125f, 1.0f, 0.46875f,
    99840.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    // 39
    0.29882812f, 0.796875f, 2.0f, 0.0f,
    // 40
    38912.0f, 0.171875f, 0.484375f, 0.796875f, 0.12988281f,
    46848.0f, 0.171875f, 0.484375f, 0.796875f, 0.06982422f,
    // 41
    1.0f, 0.90234375f, 0.74609375f, 0.984375f,
    // 42
    1.0f, 0.90234375f, 0.74609375f, 0.8125f,
    // 43
    0.0f, 1.0f, 1.0f, 1.0f, 0.049804688f,
    // 44
    0.0f, 1.0f, 1.0f, 1.0f, 0.049804688f,
    // 45
    0.0f, 0.0f,
    1000.0f, 1.0f,
    226304.0f, 1.0f,
    229376.0f, 0.0f,
};

// Filled by buildStaticSplines. Until then the entries have null data and no keys, and evaluating
// one would read through the null pointer.
Spline gStaticSplines[kStaticSplineCount];

}  // namespace

const StaticSplineRow* staticSplineRows() { return kRows; }

const float* staticSplinePool() { return kPool; }

// Should equal the sum of stride * keyCount over kRows, 578 floats; nothing at run time compares
// the two.
int32_t staticSplinePoolSize() { return static_cast<int32_t>(sizeof(kPool) / sizeof(kPool[0])); }

void buildStaticSplines() {
    int32_t offset = 0;
    for (int32_t i = 0; i < kStaticSplineCount; ++i) {
        const StaticSplineRow& r = kRows[i];
        initSpline(gStaticSplines[i], r.stride, kPool + offset, r.keyCount, r.mode);
        // A curve's place follows solely from the rows before it: curves 0 and 1 take 5 floats
        // each, so curve 2 starts at 10 and, with 5 keys of 2 floats, curve 3 at 20. Changing a
        // row's stride or key count without its pool lines shifts all later curves.
        offset += r.stride * r.keyCount;
    }
}

// The index is not checked, so it must lie in 0..45. The reference is to the shared entry and
// stays valid across a rebuild.
const Spline& staticSpline(int32_t i) { return gStaticSplines[i]; }
