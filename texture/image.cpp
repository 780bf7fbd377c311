#include "texture/image.h"

#include "core/memory.h"

TextureImage createTextureImage(int32_t width, int32_t height, int32_t channels) {
    TextureImage image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels = static_cast<float*>(
        heapAllocate(static_cast<size_t>(width) * height * channels * sizeof(float)));
    return image;
}

void destroyTextureImage(TextureImage& image) {
    heapFree(image.pixels);
    image.pixels = nullptr;
}

TextureImage& normalPass(TextureImage& image, float strength) {
    const float s = static_cast<float>(image.width) * strength;
    // Neighbours counter-clockwise from +x, axis and diagonal ones alternating.
    static const int32_t kOffsets[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                           {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    // Each axis neighbour with the next axis one, then each diagonal with the next diagonal.
    static const int32_t kPairs[8][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 0},
                                         {1, 3}, {3, 5}, {5, 7}, {7, 1}};
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            float* texel = texelAt(image, x, y);
            const float h0 = texel[kHeightChannel];
            Vec3 d[8];
            for (int32_t k = 0; k < 8; ++k) {
                const int32_t dx = kOffsets[k][0], dy = kOffsets[k][1];
                const float h = texelAt(image, x + dx, y + dy)[kHeightChannel];
                d[k] = {static_cast<float>(dx), static_cast<float>(dy), (h - h0) * s};
            }
            Vec3 n = {0.0f, 0.0f, 0.0f};
            for (const auto& pair : kPairs) n += cross(d[pair[0]], d[pair[1]]);
            n = normalize(n);
            texel[kNormalChannel + 0] = n.x * 0.5f + 0.5f;
            texel[kNormalChannel + 1] = n.y * 0.5f + 0.5f;
            texel[kNormalChannel + 2] = n.z * 0.5f + 0.5f;
        }
    }
    return image;
}

TextureImage& gradientPass(TextureImage& image) {
    auto h = [&image](int32_t x, int32_t y) { return texelAt(image, x, y)[2]; };
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const float sx = (h(x + 1, y - 1) + 2.0f * h(x + 1, y) + h(x + 1, y + 1)) -
                             (h(x - 1, y - 1) + 2.0f * h(x - 1, y) + h(x - 1, y + 1));
            const float sy = (h(x - 1, y + 1) + 2.0f * h(x, y + 1) + h(x + 1, y + 1)) -
                             (h(x - 1, y - 1) + 2.0f * h(x, y - 1) + h(x + 1, y - 1));
            float* texel = texelAt(image, x, y);
            texel[0] = (-sy / 8.0f) * 64.0f * 0.5f + 0.5f;
            texel[1] = (sx / 8.0f) * 64.0f * 0.5f + 0.5f;
        }
    }
    return image;
}
