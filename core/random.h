// Seeded pseudo-randomness: a small linear congruential generator carried by value in each
// builder, stateless FNV-1a hashes for noise that any thread may evaluate in any order, and the
// shared 256-entry permutation table of the lattice noises.
#pragma once

#include <cstddef>
#include <cstring>
#include <cstdint>

#include "core/math.h"

struct Rng {
    uint32_t state;  // the seed; almost always 0
};

// state := state * 214013 + 2531011; result (state >> 16) & 0x7FFF, in 0..32767.
constexpr int32_t rngNext(Rng& rng) {
    rng.state = rng.state * 214013u + 2531011u;
    return static_cast<int32_t>((rng.state >> 16) & 0x7FFFu);
}
constexpr int32_t rngNextBelow(Rng& rng, int32_t n) { return rngNext(rng) % n; }
// 0..1, both ends reachable.
inline float rngUnit(Rng& rng) { return static_cast<float>(rngNext(rng)) * 0.000030518509f; }
inline float rngRange(Rng& rng, float a, float b) { return a + rngUnit(rng) * (b - a); }
inline bool rngChance(Rng& rng, float p) { return rngRange(rng, 0.0f, 1.0f) < p; }
inline float rngJitter(Rng& rng) { return rngRange(rng, 0.8f, 1.2f); }

constexpr uint32_t kFnvOffsetBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// 32-bit FNV-1a. A running hash h continues over more data (hash of the concatenation).
inline uint32_t hashBytes(const void* data, size_t length, uint32_t h = kFnvOffsetBasis) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

// FNV-1a once more over the little-endian bytes of the first result: mixes the last bytes
// of short keys, which plain FNV-1a leaves weak.
inline uint32_t hashData(const void* data, size_t length) {
    uint32_t first = hashBytes(data, length);
    uint8_t bytes[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                        static_cast<uint8_t>(first >> 16), static_cast<uint8_t>(first >> 24)};
    return hashBytes(bytes, 4);
}

inline void storeLittleEndian(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t hashInt(int32_t a) {
    uint8_t bytes[4];
    storeLittleEndian(bytes, static_cast<uint32_t>(a));
    return hashData(bytes, 4);
}

inline uint32_t hashInts(int32_t a, int32_t b) {
    uint8_t bytes[8];
    storeLittleEndian(bytes, static_cast<uint32_t>(a));
    storeLittleEndian(bytes + 4, static_cast<uint32_t>(b));
    return hashData(bytes, 8);
}

// h * 2^-32 rounded to f32. The rounding would give exactly 1 for the top 128 hash values;
// those map to the largest float below 1, so the range stays [0, 1).
inline float hashUnitFromBits(uint32_t h) {
    float u = static_cast<float>(static_cast<double>(h) * (1.0 / 4294967296.0));
    return u < 1.0f ? u : 0.99999994f;
}

inline uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline float hashToUnit(float value) {
    uint8_t bytes[4];
    storeLittleEndian(bytes, floatBits(value));
    return hashUnitFromBits(hashData(bytes, 4));
}

inline float hashToUnit(Vec2 value) {
    uint8_t bytes[8];
    storeLittleEndian(bytes, floatBits(value.x));
    storeLittleEndian(bytes + 4, floatBits(value.y));
    return hashUnitFromBits(hashData(bytes, 8));
}

// The 256 entries, a single cycle through 0..255 shuffled by an Rng seeded 0. Built by the
// compiler: the noises read it per call, and a lazily built table would cost a guarded call
// each time.
struct PermutationTable {
    int32_t entries[256];
};
constexpr PermutationTable buildPermutationTable() {
    PermutationTable t = {};
    for (int32_t i = 0; i < 256; ++i) t.entries[i] = i;
    Rng rng = {0};
    // j < n every time, so the shuffle yields one cycle through all entries.
    for (int32_t n = 255; n >= 1; --n) {
        const int32_t j = rngNextBelow(rng, n);
        const int32_t swap = t.entries[j];
        t.entries[j] = t.entries[n];
        t.entries[n] = swap;
    }
    return t;
}
inline constexpr PermutationTable kPermutationTable = buildPermutationTable();
inline const int32_t* permutationTable() { return kPermutationTable.entries; }

inline int32_t permutation(int32_t x) { return permutationTable()[x & 0xFF]; }
inline int32_t permutation2(int32_t x, int32_t y) { return permutation(permutation(x) + y); }
