// The texture sets: set k holds the GPU textures of texture recipe k, filled by the content
// build; scenes address them by name.
#pragma once
#include <cstdint>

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

// The GPU textures of texture recipe k, -1 where the recipe has no such output.
extern int32_t gTextureSets[kTextureSetCount][kTextureSetSlots];

inline int32_t textureSetTexture(int32_t set, int32_t slot) { return gTextureSets[set][slot]; }
inline int32_t textureSetTexture(TextureSetId set, TextureOutput output) {
    return gTextureSets[static_cast<int32_t>(set)][static_cast<int32_t>(output)];
}
