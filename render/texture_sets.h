// The texture sets: set k holds the GPU textures of texture recipe k, filled by the content
// build; scenes address them by name.
#pragma once
#include <cstdint>

#include "gpu/device.h"

constexpr int32_t kTextureSetCount = 16;
constexpr int32_t kTextureSetSlots = 8;  // the outputs below, the rest unused

// The texture sets by name (set k holds the textures of recipe k).
enum class TextureSetId : int32_t {
    Noise,          // 0: the random-value table most programs read as "_V"
    Hull,           // 1: the vessel's hull
    DetailPanels,   // 2
    DetailTiles,    // 3
    Body,           // 4: the object group's body
    Lamps,          // 5: the object group's turned parts, with their emissive lamps
    PoolGradient,   // 6: scene 7's pools
    StoneBricks,    // 7
    Terrain,        // 8
    CellStone,      // 9: the city's base
    Fluted,         // 10: grooved trim
    Gold,           // 11
    FlutedGlow,     // 12: grooves under a moving glow
    Bricks,         // 13
    Checkerboard,   // 14: bricks in a checkerboard
    Emblem,         // 15: a disc with a star emblem and glyphs
};
// The textures of a set (a material takes them in this order).
enum class TextureOutput : int32_t { Albedo, SpecularRoughness, NormalHeight, Emissive };
static_assert(static_cast<int32_t>(TextureSetId::Emblem) + 1 == kTextureSetCount);

// The GPU textures of texture recipe k; an output the recipe lacks is an empty texture entry.
extern TextureHandle gTextureSets[kTextureSetCount][kTextureSetSlots];

inline TextureHandle textureSetTexture(int32_t set, int32_t slot) {
    return gTextureSets[set][slot];
}
inline TextureHandle textureSetTexture(TextureSetId set, TextureOutput output) {
    return gTextureSets[static_cast<int32_t>(set)][static_cast<int32_t>(output)];
}
