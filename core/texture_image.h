// A floating-point image as the texture generator, the task pool and the GPU upload share it.
#pragma once

#include <cstdint>

// Texel (x, y) starts at element (x + width * y) * channels.
struct TextureImage {
    int32_t width;
    int32_t height;
    int32_t channels;  // 1..32
    float* pixels;     // width * height * channels values
};
