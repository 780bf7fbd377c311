// Keyframe tracks: a time in ms mapped to a value by interpolating keys. One template over the
// value type (float, Vec3, Quat); the types differ only in the blend (linear or slerp).
#pragma once

#include <cstdint>

#include "core/array.h"
#include "core/math.h"

enum class TrackMode : int32_t {
    Linear,
    Smoothed,  // linear with the blend factor smoothed
    Cubic,     // Catmull-Rom through four keys
};

template <typename T>
struct Track {
    T (*override)(int32_t t);  // when set, evaluation returns override(t) and ignores the keys
    int32_t loopCount;         // passes before the last value is held; 0 repeats forever
    Array<int32_t> times;      // non-decreasing key times in ms
    Array<T> values;
    TrackMode mode;
};

template <typename T>
Track<T>& trackConstruct(Track<T>& track) {
    track.override = nullptr;
    track.loopCount = 1;
    arrayClear(track.times);
    arrayClear(track.values);
    track.mode = TrackMode::Linear;
    return track;
}

// n keys: time i is the sum of deltas 0..i, value i is values[i]. Arrays hold exactly n keys.
// Cubic when there are more than two keys, else linear.
template <typename T>
Track<T>& trackBuildFromTables(Track<T>& track, int32_t n, const int32_t* deltas,
                               const T* values) {
    track.loopCount = 1;
    arrayCreate(track.times, n);
    arrayCreate(track.values, n);
    int32_t time = 0;
    for (int32_t i = 0; i < n; ++i) {
        time += deltas[i];
        arrayAppend(track.times, time);
        arrayAppend(track.values, values[i]);
    }
    track.mode = n > 2 ? TrackMode::Cubic : TrackMode::Linear;
    return track;
}

// Keys (0 ms, a) and (60000 ms, b); the mode is left as constructed.
template <typename T>
Track<T>& trackBuildRamp(Track<T>& track, const T& a, const T& b) {
    track.loopCount = 1;
    arrayCreate(track.times, 2);
    arrayCreate(track.values, 2);
    arrayAppend(track.times, 0);
    arrayAppend(track.times, 60000);
    arrayAppend(track.values, a);
    arrayAppend(track.values, b);
    return track;
}

// Time of the last key; 0 without keys.
template <typename T>
int32_t trackLength(const Track<T>& track) {
    return track.times.count > 0 ? *arrayLast(track.times) : 0;
}

template <typename T>
Track<T>& trackDestroy(Track<T>& track) {
    arrayRelease(track.times);
    arrayRelease(track.values);
    return track;
}

inline float trackBlend(float a, float b, float x) { return a + (b - a) * x; }
inline Vec3 trackBlend(Vec3 a, Vec3 b, float x) { return a + (b - a) * x; }
inline Quat trackBlend(Quat a, Quat b, float x) { return slerp(a, b, x); }

// The last key at or before t, or 0 when t lies before the first key.
inline int32_t trackFindKey(const Array<int32_t>& times, int32_t t) {
    int32_t lo = 0, hi = times.count;  // first index with time >= t lies in [lo, hi]
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (times.items[mid] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    int32_t k = lo;
    if (k >= times.count) k = times.count - 1;
    if (k > 0 && times.items[k] > t) --k;
    return k;
}

template <typename T>
T trackEvaluate(const Track<T>& track, int32_t t) {
    if (track.override != nullptr) return track.override(t);
    const int32_t count = track.values.count;
    const int32_t d = trackLength(track);
    if (d == 0) return *arrayLast(track.values);
    if (track.loopCount != 0 && t / d >= track.loopCount) return *arrayLast(track.values);
    t = t % d;  // truncates towards zero: negative times stay negative

    const int32_t* times = track.times.items;
    const T* v = track.values.items;
    const int32_t k = trackFindKey(track.times, t);
    const int32_t last = count - 1;

    if (track.mode != TrackMode::Cubic) {
        int32_t k1 = k + 1 > last ? last : k + 1;
        float x = linstep(times[k], times[k1], t);
        if (track.mode == TrackMode::Smoothed) x = x * x * (3.0f - 2.0f * x);
        return trackBlend(v[k], v[k1], x);
    }

    auto clampKey = [last](int32_t i) { return i < 0 ? 0 : (i > last ? last : i); };
    int32_t i0 = clampKey(k - 1), i1 = clampKey(k), i2 = clampKey(k + 1), i3 = clampKey(k + 2);
    // A repeated neighbour time would put a zero-length span at the curve's end: use the
    // inner key instead, which flattens the tangent there.
    if (i0 == k - 1 && times[i0] == times[i0 + 1]) i0 = i0 + 1;
    if (i3 == k + 2 && times[i3] == times[i3 - 1]) i3 = i3 - 1;
    const float t1 = static_cast<float>(times[i1]), t2 = static_cast<float>(times[i2]);
    // A zero-length segment (only at the first instant of a track that starts with two keys
    // at 0) would divide zero by zero: it takes the segment's end key, where the path starts.
    const float u = t2 > t1 ? (static_cast<float>(t) - t1) / (t2 - t1) : 1.0f;
    const float u2 = u * u, u3 = u2 * u;
    const float w0 = (-u3 + 2.0f * u2 - u) * 0.5f;
    const float w1 = (3.0f * u3 - 5.0f * u2 + 2.0f) * 0.5f;
    const float w2 = (-3.0f * u3 + 4.0f * u2 + u) * 0.5f;
    const float w3 = (u3 - u2) * 0.5f;
    return v[i0] * w0 + v[i1] * w1 + v[i2] * w2 + v[i3] * w3;
}
