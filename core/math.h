// Single-precision math in the style of shader built-ins: scalar helpers, vectors, rotation
// quaternions, column-major 4x4 matrices and rigid transforms. Header-only so the texel and
// mesh loops inline everything. All angles are radians. sin, cos, tan, atan2 and pow are core's
// own (core/transcendental.h), so both builds compute the same bits.
//
// Layouts are fixed (uploaded to the GPU as is): Vec2/3/4 and Quat are plain floats in x, y, z, w
// order; a Mat4 is 16 floats, column-major, element (row r, column j) at m[4 * j + r], column 3
// the translation. Vectors are columns: M * v, and A * B applies B first.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/transcendental.h"

// ---- scalars --------------------------------------------------------------------------------

constexpr float kPi = 3.14159265358979f;

// acos through atan2, so values near +-1 keep their precision.
inline float arccos(float x) { return arctan2(std::sqrt(1.0f - x * x), x); }

// Remainder of x / y truncated towards zero: the result has the sign of x.
inline float modulo(float x, float y) { return std::fmod(x, y); }

// Fraction removed towards zero; 0 for |x| < 1.
inline float truncate(float x) { return std::trunc(x); }

// x - truncate(x): negative for negative x.
inline float fract(float x) { return x - std::trunc(x); }

inline float saturate(float x) {
    if (x <= 0.0f) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    return x;
}

// Clamped ramp from a to b. With a = b it is a step: 1 for x > a, else 0.
inline float linstep(float a, float b, float x) {
    if (a == b) return x > a ? 1.0f : 0.0f;
    return saturate((x - a) / (b - a));
}
// Key times are integers; compared as floats.
inline float linstep(int32_t a, int32_t b, int32_t x) {
    return linstep(static_cast<float>(a), static_cast<float>(b), static_cast<float>(x));
}

inline float smooth(float x) { return x * x * (3.0f - 2.0f * x); }
inline float smoothstep(float a, float b, float x) { return smooth(linstep(a, b, x)); }
inline float smoother(float x) { return x * x * x * (10.0f - 15.0f * x + 6.0f * x * x); }
// Named lerpf: a global float lerp would collide with std::lerp, which <math.h> exports.
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
inline float mix(float a, float b, float t) { return lerpf(a, b, t); }

// a mod b in 0..b-1 for any sign of a (b > 0).
inline int32_t positiveMod(int32_t a, int32_t b) {
    if (a >= 0) return a % b;
    return ((a + 1) % b) + b - 1;
}

inline int32_t mini(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t maxi(int32_t a, int32_t b) { return a > b ? a : b; }
// The second argument wins unless the first is strictly smaller (larger): a NaN in the first
// position gives the second.
inline float minf(float a, float b) { return a < b ? a : b; }
inline float maxf(float a, float b) { return a > b ? a : b; }
inline float clampf(float x, float lo, float hi) { return minf(maxf(x, lo), hi); }

// -1, 0 or 1, with |x| < 0.0001 counted as 0.
inline float signTolerant(float x) {
    if (std::fabs(x) < 0.0001f) return 0.0f;
    return x < 0.0f ? -1.0f : 1.0f;
}

// ---- vectors --------------------------------------------------------------------------------

struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};
struct Vec4 {
    float x, y, z, w;
};

inline Vec2 vec2(float s) { return {s, s}; }
inline Vec3 vec3(float s) { return {s, s, s}; }
inline Vec4 vec4(float s) { return {s, s, s, s}; }
inline Vec4 vec4(Vec3 v, float w) { return {v.x, v.y, v.z, w}; }
inline Vec3 xyz(Vec4 v) { return {v.x, v.y, v.z}; }

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return a * s; }
inline Vec2 operator/(Vec2 a, float s) { return a * (1.0f / s); }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
inline Vec2& operator+=(Vec2& a, Vec2 b) { return a = a + b; }
inline Vec2& operator-=(Vec2& a, Vec2 b) { return a = a - b; }
inline Vec2& operator*=(Vec2& a, float s) { return a = a * s; }

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3 operator/(Vec3 a, float s) { return a * (1.0f / s); }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { return a = a - b; }
inline Vec3& operator*=(Vec3& a, float s) { return a = a * s; }

inline Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 operator-(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 operator*(Vec4 a, Vec4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline Vec4 operator*(Vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Vec4 operator*(float s, Vec4 a) { return a * s; }
inline Vec4 operator/(Vec4 a, float s) { return a * (1.0f / s); }
inline Vec4 operator-(Vec4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline Vec4& operator+=(Vec4& a, Vec4 b) { return a = a + b; }
inline Vec4& operator-=(Vec4& a, Vec4 b) { return a = a - b; }
inline Vec4& operator*=(Vec4& a, float s) { return a = a * s; }

inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline float length(Vec4 a) { return std::sqrt(dot(a, a)); }
// No guard: a zero vector gives NaNs, as callers never pass one.
inline Vec2 normalize(Vec2 a) { return a / length(a); }
inline Vec3 normalize(Vec3 a) { return a / length(a); }
inline Vec4 normalize(Vec4 a) { return a / length(a); }

inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Vec4 lerp(Vec4 a, Vec4 b, float t) { return a + (b - a) * t; }
inline Vec2 mix(Vec2 a, Vec2 b, float t) { return lerp(a, b, t); }
inline Vec3 mix(Vec3 a, Vec3 b, float t) { return lerp(a, b, t); }
inline Vec4 mix(Vec4 a, Vec4 b, float t) { return lerp(a, b, t); }

inline Vec3 power(Vec3 v, float e) { return {power(v.x, e), power(v.y, e), power(v.z, e)}; }
inline Vec2 modulo(Vec2 v, float m) { return {modulo(v.x, m), modulo(v.y, m)}; }
inline Vec3 modulo(Vec3 v, float m) { return {modulo(v.x, m), modulo(v.y, m), modulo(v.z, m)}; }
inline Vec2 truncate(Vec2 v) { return {truncate(v.x), truncate(v.y)}; }
inline Vec2 fract(Vec2 v) { return {fract(v.x), fract(v.y)}; }
inline Vec2 abs(Vec2 v) { return {std::fabs(v.x), std::fabs(v.y)}; }
inline Vec3 abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Four signed bytes divided by their length; all zeros stay zero.
inline Vec4 vec4FromBytes(int8_t x, int8_t y, int8_t z, int8_t w) {
    Vec4 v = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
              static_cast<float>(w)};
    float len = length(v);
    return len == 0.0f ? v : v / len;
}

// ---- quaternions ----------------------------------------------------------------------------

// Vector part first, scalar last; identity (0, 0, 0, 1).
struct Quat {
    float x, y, z, w;
};

inline Quat quatIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
inline Quat quat(Vec4 v) { return {v.x, v.y, v.z, v.w}; }

// The axis is taken as given (not normalised).
inline Quat quatFromAxisAngle(float angle, float ax, float ay, float az) {
    float sa = sine(angle * 0.5f);
    return {ax * sa, ay * sa, az * sa, cosine(angle * 0.5f)};
}

// Hamilton product p (x) q: rotating by the result applies q first.
inline Quat operator*(Quat p, Quat q) {
    return {p.w * q.x + q.w * p.x + (p.y * q.z - p.z * q.y),
            p.w * q.y + q.w * p.y + (p.z * q.x - p.x * q.z),
            p.w * q.z + q.w * p.z + (p.x * q.y - p.y * q.x),
            p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z)};
}
inline Quat operator+(Quat a, Quat b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Quat operator-(Quat a, Quat b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Quat operator*(Quat a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Quat operator*(float s, Quat a) { return a * s; }
inline Quat operator/(Quat a, float s) { return a * (1.0f / s); }
inline Quat operator-(Quat a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float length(Quat a) { return std::sqrt(dot(a, a)); }
inline Quat normalize(Quat a) { return a / length(a); }
inline Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// q (x) (v, 0) (x) conjugate(q), vector part.
inline Vec3 rotate(Quat q, Vec3 v) {
    Quat r = q * Quat{v.x, v.y, v.z, 0.0f} * conjugate(q);
    return {r.x, r.y, r.z};
}

// Shorter-arc spherical interpolation; near-parallel inputs blend linearly (not renormalised).
inline Quat slerp(Quat a, Quat b, float t) {
    if (!(t > 0.0f)) return a;  // also NaN
    if (t >= 1.0f) return b;
    float d = dot(a, b);
    if (d < 0.0f) {
        b = -b;
        d = -d;
    }
    if (d >= 0.999f) return a * (1.0f - t) + b * t;
    float theta = arccos(d);
    float s = std::sqrt(1.0f - d * d);
    return (a * sine((1.0f - t) * theta) + b * sine(t * theta)) / s;
}

// ---- matrices -------------------------------------------------------------------------------

struct Mat4 {
    float m[16];  // column-major: m[4 * column + row]
};

inline constexpr Mat4 kMat4Identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

inline Mat4 mat4Identity() { return kMat4Identity; }

inline Mat4 mat4Translation(float x, float y, float z) {
    Mat4 r = kMat4Identity;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

inline Mat4 mat4Scaling(float sx, float sy, float sz) {
    Mat4 r = kMat4Identity;
    r.m[0] = sx;
    r.m[5] = sy;
    r.m[10] = sz;
    return r;
}

// Right-handed rotation about an axis (normalised here).
inline Mat4 mat4Rotation(float angle, Vec3 axis) {
    Vec3 a = normalize(axis);
    float ca = cosine(angle), sa = sine(angle), k = 1.0f - ca;
    float x = a.x, y = a.y, z = a.z;
    return {{ca + k * x * x, k * x * y + sa * z, k * x * z - sa * y, 0.0f,  //
             k * x * y - sa * z, ca + k * y * y, k * y * z + sa * x, 0.0f,  //
             k * x * z + sa * y, k * y * z - sa * x, ca + k * z * z, 0.0f,  //
             0.0f, 0.0f, 0.0f, 1.0f}};
}

// Rotation of q followed by translation to position (q is expected to be unit length).
inline Mat4 mat4FromQuat(Quat q, Vec3 position) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    return {{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0.0f,  //
             2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0.0f,  //
             2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0.0f,  //
             position.x, position.y, position.z, 1.0f}};
}

// Columns (w, v, u): the third argument becomes column 0.
inline Mat4 mat4FromBasis(Vec3 u, Vec3 v, Vec3 w) {
    return {{w.x, w.y, w.z, 0.0f, v.x, v.y, v.z, 0.0f, u.x, u.y, u.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

// Columns x, y, x cross y after normalising both; not re-orthogonalised.
inline Mat4 mat4FromAxes(Vec3 xAxis, Vec3 yAxis) {
    Vec3 x = normalize(xAxis), y = normalize(yAxis), z = cross(x, y);
    return {{x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

inline Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            r.m[4 * j + i] = a.m[i] * b.m[4 * j] + a.m[4 + i] * b.m[4 * j + 1] +
                             a.m[8 + i] * b.m[4 * j + 2] + a.m[12 + i] * b.m[4 * j + 3];
        }
    }
    return r;
}

inline Vec4 operator*(const Mat4& a, Vec4 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}

// M := M * R.
inline Mat4& postMultiply(Mat4& m, const Mat4& r) {
    m = m * r;
    return m;
}
inline Mat4& rotateInPlace(Mat4& m, float angle, Vec3 axis) {
    return postMultiply(m, mat4Rotation(angle, axis));
}

// M := M * scaling: columns 0..2 scaled.
inline Mat4& scaleInPlace(Mat4& m, float sx, float sy, float sz) {
    for (int i = 0; i < 4; ++i) {
        m.m[i] *= sx;
        m.m[4 + i] *= sy;
        m.m[8 + i] *= sz;
    }
    return m;
}
inline Mat4& scaleInPlace(Mat4& m, float s) { return scaleInPlace(m, s, s, s); }

// M := M * translation.
inline Mat4& translateInPlace(Mat4& m, float x, float y, float z) {
    for (int i = 0; i < 4; ++i) m.m[12 + i] += x * m.m[i] + y * m.m[4 + i] + z * m.m[8 + i];
    return m;
}

inline Mat4 transpose(const Mat4& a) {
    Mat4 r;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) r.m[4 * j + i] = a.m[4 * i + j];
    return r;
}

// General inverse by cofactors; a singular matrix gives infinities (not checked).
inline Mat4 inverse(const Mat4& a) {
    const float* m = a.m;
    Mat4 r;
    float* inv = r.m;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
             m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
             m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
              m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
              m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    float s = 1.0f / det;
    for (float& e : r.m) e *= s;
    return r;
}

// Inverse of rotation plus translation only: transposed 3x3, translation rotated back.
inline Mat4 rigidInverse(const Mat4& a) {
    Mat4 r = kMat4Identity;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) r.m[4 * j + i] = a.m[4 * i + j];
    float x = a.m[12], y = a.m[13], z = a.m[14];
    for (int i = 0; i < 3; ++i) r.m[12 + i] = -(x * r.m[i] + y * r.m[4 + i] + z * r.m[8 + i]);
    return r;
}

// Upper 3x3 times v.
inline Vec3 rotateVector(const Mat4& a, Vec3 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z};
}

// Upper 3x3 times v plus the translation.
inline Vec3 transformPoint(const Mat4& a, Vec3 v) {
    Vec3 r = rotateVector(a, v);
    return {r.x + a.m[12], r.y + a.m[13], r.z + a.m[14]};
}

// Plane (normal xyz, distance w) moved by a rigid matrix.
inline Vec4 transformPlane(const Mat4& a, Vec4 plane) {
    Vec3 n = {plane.x, plane.y, plane.z};
    Vec3 n2 = rotateVector(a, n);
    Vec3 p2 = transformPoint(a, n * plane.w);
    return {n2.x, n2.y, n2.z, dot(p2, n2)};
}

// Clip-space frustum (camera looks down -z, depth -1..1). The off-centre terms are left out, so
// only symmetric bounds give the full frustum.
inline Mat4 mat4Frustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
    Mat4 r = {};
    r.m[0] = 2.0f * nearZ / (right - left);
    r.m[5] = 2.0f * nearZ / (top - bottom);
    r.m[10] = -(farZ + nearZ) / (farZ - nearZ);
    r.m[11] = -1.0f;
    r.m[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
    return r;
}

inline Mat4 mat4Perspective(float fovY, float aspect, float nearZ, float farZ) {
    float e = tangent(fovY * 0.5f) * nearZ;
    return mat4Frustum(-e * aspect, e * aspect, -e, e, nearZ, farZ);
}

// Maps (x, y) in 0..1, y growing downwards, to clip space.
inline Mat4 mat4ScreenQuad() { return {{2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1}}; }

// ---- rigid transforms -----------------------------------------------------------------------

// Applied to a point p: rotate(rotation, p) + translation.
struct RigidTransform {
    Vec3 translation;
    Quat rotation;
};

inline RigidTransform rigidIdentity() { return {{0.0f, 0.0f, 0.0f}, quatIdentity()}; }
inline RigidTransform rigidFromAxisAngle(float angle, float ax, float ay, float az) {
    return {{0.0f, 0.0f, 0.0f}, quatFromAxisAngle(angle, ax, ay, az)};
}
inline RigidTransform rigidFromTranslation(Vec3 t) { return {t, quatIdentity()}; }

inline Vec3 apply(const RigidTransform& a, Vec3 p) { return rotate(a.rotation, p) + a.translation; }

// a := a o b (b applied first).
inline RigidTransform& compose(RigidTransform& a, const RigidTransform& b) {
    a.translation += rotate(a.rotation, b.translation);
    a.rotation = a.rotation * b.rotation;
    return a;
}

inline RigidTransform& rotateAbout(RigidTransform& a, float angle, float ax, float ay, float az) {
    return compose(a, rigidFromAxisAngle(angle, ax, ay, az));
}

inline Mat4 toMatrix(const RigidTransform& a) { return mat4FromQuat(a.rotation, a.translation); }
