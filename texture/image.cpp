/*
 * Allocates and frees float images and runs two neighbourhood passes over them in place, one
 * turning heights into encoded normals, the other turning channel 2 into a rotated gradient. Each
 * pass packs its arguments into a PostJob and hands a row function to the pool, which calls it
 * with row ranges. Ranges need no locks between them, because a pass never writes the channel it
 * reads from neighbouring rows.
 */
#include "texture/image.h"

#include "core/memory.h"

TextureImage createTextureImage(int32_t width, int32_t height, int32_t channels) {
    TextureImage image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    // The cast comes first so the whole product is size_t: 16384 x 16384 x 12 is 3221225472, too
    // much for int32_t.
    image.pixels = static_cast<float*>(
        heapAllocate(static_cast<size_t>(width) * height * channels * sizeof(float)));
    return image;
}

void destroyTextureImage(TextureImage& image) {
    heapFree(image.pixels);
    image.pixels = nullptr;
}

namespace {

struct PostJob {
    TextureImage* image;
    // Height multiplier for normalRows; gradientRows does not read it.
    float scale;
};

// Neighbours counter-clockwise from +x, axis and diagonal ones alternating.
constexpr int32_t kOffsets[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                    {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Each axis neighbour with the next axis one, then each diagonal with the next diagonal.
constexpr int32_t kPairs[8][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 0},
                                  {1, 3}, {3, 5}, {5, 7}, {7, 1}};

// Rows y - 1, y, y + 1 (wrapped) of an image, for the 3 x 3 neighbourhood of each texel.
struct RowTriple {
    const float* row[3];  // indexed by dy + 1
};
// Needs y in 0..height-1, since the middle row is not wrapped. With height 512, y = 0 gives rows
// 511, 0 and 1.
RowTriple rowsAround(const TextureImage& image, int32_t y) {
    const size_t stride = static_cast<size_t>(image.width) * image.channels;
    return {{image.pixels + positiveMod(y - 1, image.height) * stride,
             image.pixels + static_cast<size_t>(y) * stride,
             image.pixels + positiveMod(y + 1, image.height) * stride}};
}

void normalRows(int32_t firstRow, int32_t endRow, void* user) {
    const PostJob& job = *static_cast<const PostJob*>(user);
    TextureImage& image = *job.image;
    const int32_t width = image.width, channels = image.channels;
    const float s = job.scale;
    for (int32_t y = firstRow; y < endRow; ++y) {
        const RowTriple rows = rowsAround(image, y);
        for (int32_t x = 0; x < width; ++x) {
            // The columns x - 1, x, x + 1 wrapped, as texelAt wraps them.
            const int32_t column[3] = {x == 0 ? width - 1 : x - 1, x, x + 1 == width ? 0 : x + 1};
            float* texel = image.pixels + (static_cast<size_t>(y) * width + x) * channels;
            const float h0 = texel[kHeightChannel];
            Vec3 d[8];
            for (int32_t k = 0; k < 8; ++k) {
                const int32_t dx = kOffsets[k][0], dy = kOffsets[k][1];
                const float h = rows.row[dy + 1][column[dx + 1] * channels + kHeightChannel];
                d[k] = {static_cast<float>(dx), static_cast<float>(dy), (h - h0) * s};
            }
            Vec3 n = {0.0f, 0.0f, 0.0f};
            // Both vectors of a pair run counter-clockwise, so z is 1 for each axis pair and 2 for
            // each diagonal pair, 12 in all whatever the heights. The sum is therefore never zero
            // when normalised, and flat ground encodes as (0.5, 0.5, 1).
            for (const auto& pair : kPairs) n += cross(d[pair[0]], d[pair[1]]);
            n = normalize(n);
            texel[kNormalChannel + 0] = n.x * 0.5f + 0.5f;
            texel[kNormalChannel + 1] = n.y * 0.5f + 0.5f;
            texel[kNormalChannel + 2] = n.z * 0.5f + 0.5f;
        }
    }
}

void gradientRows(int32_t firstRow, int32_t endRow, void* user) {
    const PostJob& job = *static_cast<const PostJob*>(user);
    TextureImage& image = *job.image;
    const int32_t width = image.width, channels = image.channels;
    for (int32_t y = firstRow; y < endRow; ++y) {
        const RowTriple rows = rowsAround(image, y);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t column[3] = {x == 0 ? width - 1 : x - 1, x, x + 1 == width ? 0 : x + 1};
            auto h = [&](int32_t dx, int32_t dy) {
                return rows.row[dy + 1][column[dx + 1] * channels + 2];
            };
            // A ramp rising by a per texel gives 8a: weights 1 + 2 + 1 over a distance of two
            // texels. Hence the division by 8 below.
            const float sx = (h(1, -1) + 2.0f * h(1, 0) + h(1, 1)) -
                             (h(-1, -1) + 2.0f * h(-1, 0) + h(-1, 1));
            const float sy = (h(-1, 1) + 2.0f * h(0, 1) + h(1, 1)) -
                             (h(-1, -1) + 2.0f * h(0, -1) + h(1, -1));
            float* texel = image.pixels + (static_cast<size_t>(y) * width + x) * channels;
            // (sx, sy) becomes (-sy, sx). Flat ground gives 0.5 and a slope of 1/64 per texel
            // reaches 0 or 1; nothing is clamped, so steeper slopes go beyond.
            texel[0] = (-sy / 8.0f) * 64.0f * 0.5f + 0.5f;
            texel[1] = (sx / 8.0f) * 64.0f * 0.5f + 0.5f;
        }
    }
}

}  // namespace

TextureImage& normalPass(TextureImage& image, float strength, const TaskPool& pool) {
    PostJob job = {&image, static_cast<float>(image.width) * strength};
    // The job lives in this stack frame, so runPerRow must not return before the last row is done.
    runPerRow(pool, image.height, normalRows, &job);
    return image;
}

TextureImage& gradientPass(TextureImage& image, const TaskPool& pool) {
    PostJob job = {&image, 0.0f};
    runPerRow(pool, image.height, gradientRows, &job);
    return image;
}
