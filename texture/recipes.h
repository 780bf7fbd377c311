// The sixteen texture recipes: their per-texel functions, sizes by quality, channel counts and
// post passes, and the generation of one recipe on the task pool.
//
// Outputs are groups of four channels, one GL texture each. 12-channel surfaces: 0..3 albedo
// and alpha, 4..7 specular colour and roughness, 8..10 normal, 11 height; 16-channel ones add
// 12..14 emissive colour and 15 emissive weight.
#pragma once

#include <cstdint>

#include "core/task_pool.h"

constexpr int32_t kTextureRecipeCount = 16;

enum class PostPass : int32_t { None, Normal, Gradient };

struct TextureRecipe {
    int32_t baseSize;       // side length at "Medium"
    bool scaled;            // false: the same size at every quality
    int32_t channels;       // 4, 12 or 16
    TexelFunction function;
    PostPass post;
    float strength;         // of the normal pass
};

extern const TextureRecipe kTextureRecipes[kTextureRecipeCount];

// Square side length of recipe k: max(1, base * up / down) in integers for scaled recipes
// ("Low" is (1, 2), "Medium" (1, 1), "High" (2, 1)).
int32_t recipeSize(int32_t recipe, int32_t qualityUp, int32_t qualityDown);

// Output textures of a recipe (channels / 4).
inline int32_t recipeOutputs(int32_t recipe) { return kTextureRecipes[recipe].channels / 4; }

// Allocates the recipe's image at its size and channel count (free with destroyTextureImage).
TextureImage createRecipeImage(int32_t recipe, int32_t qualityUp, int32_t qualityDown);

// Fills an image made by createRecipeImage: the per-texel function, then the recipe's post
// pass, each by rows on the pool's workers.
TextureImage& generateRecipe(TextureImage& image, int32_t recipe, const TaskPool& pool);
TextureImage& generateRecipe(TextureImage& image, int32_t recipe);  // on all processors

// The per-texel functions, public for tests. Each writes every channel of its recipe (those a
// post pass derives as 0), so no worker's scratch leaks into the image.
void recipe0Texel(const TexelContext& c, float* out);
void recipe1Texel(const TexelContext& c, float* out);
void recipe2Texel(const TexelContext& c, float* out);
void recipe3Texel(const TexelContext& c, float* out);
void recipe4Texel(const TexelContext& c, float* out);
void recipe5Texel(const TexelContext& c, float* out);
void recipe6Texel(const TexelContext& c, float* out);
void recipe7Texel(const TexelContext& c, float* out);
void recipe8Texel(const TexelContext& c, float* out);
void recipe9Texel(const TexelContext& c, float* out);
void recipe10Texel(const TexelContext& c, float* out);
void recipe11Texel(const TexelContext& c, float* out);
void recipe12Texel(const TexelContext& c, float* out);
void recipe13Texel(const TexelContext& c, float* out);
void recipe14Texel(const TexelContext& c, float* out);
void recipe15Texel(const TexelContext& c, float* out);

// Recipe 12's vertical mapping: the lowest fifth of the texture covers 0..0.1, the rest
// 0.1..1, meeting at v = 0.2.
float recipe12V(float v);
