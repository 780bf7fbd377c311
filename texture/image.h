// Whole-image helpers on core's TextureImage: allocation, wrapped texel access and the two
// post passes that derive normals and gradients from a height channel. Every image is treated
// as tileable: reads past an edge come from the opposite edge.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "core/task_pool.h"

// Allocates width x height x channels floats (contents undefined until generated).
TextureImage createTextureImage(int32_t width, int32_t height, int32_t channels);
void destroyTextureImage(TextureImage& image);

// Texel (x mod width, y mod height) for any integers, with the positive modulo.
inline float* texelAt(const TextureImage& image, int32_t x, int32_t y) {
    const int32_t wx = positiveMod(x, image.width), wy = positiveMod(y, image.height);
    return image.pixels + (static_cast<size_t>(wy) * image.width + wx) * image.channels;
}

// Channels of a 12- or 16-channel surface image.
constexpr int32_t kNormalChannel = 8;   // 8..10: normal encoded as n * 0.5 + 0.5
constexpr int32_t kHeightChannel = 11;

// Channels 8..10 from the height in channel 11: the normalised sum of the cross products of
// the eight neighbour differences, the height scaled by width * strength so slopes are the
// same in texture space at every size. Reads only channel 11, so it works in place, by rows on
// the pool's workers.
TextureImage& normalPass(TextureImage& image, float strength,
                         const TaskPool& pool = taskPoolDefault());

// Channels 0..1 from channel 2: a Sobel gradient turned a quarter turn, scaled by 64 / 8 and
// offset to 0..1. Reads only channel 2; by rows on the pool's workers.
TextureImage& gradientPass(TextureImage& image, const TaskPool& pool = taskPoolDefault());
