/*
 * Checks wrapped texel access and the two in-place image passes, one turning heights into normals
 * and one turning channel 2 into a rotated gradient. A test builds a TestImage, fills the input
 * channels, runs a pass on that buffer and reads the results back from it. Flat and ramp inputs
 * have answers that can be worked out by hand; uneven input is checked by shifting it and by
 * comparing with slow reference passes written out here. Neither pass writes the other's input, so
 * both can run on one image.
 */
#include "texture/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An image over a vector, channels filled with a sentinel so unwritten ones show.
struct TestImage {
    // Holds the memory that image points into, so it must not be resized while image is in use.
    std::vector<float> pixels;
    TextureImage image;
    TestImage(int32_t w, int32_t h, int32_t channels)
        : pixels(static_cast<size_t>(w) * h * channels, -7.0f) {
        image = {w, h, channels, pixels.data()};
    }
    float* at(int32_t x, int32_t y) { return texelAt(image, x, y); }
};

// The % 5 term adds steps of 0.05 up to 0.2, so values stay between about 0.2 and 1.0 for
// coordinates from 0 up.
float sampleHeight(int32_t x, int32_t y) {
    return 0.5f + 0.3f * std::sin(0.9f * x + 0.2f) * std::cos(1.3f * y) + 0.05f * ((x * 7 + y * 3) % 5);
}

TEST(TexelAccess, WrapsBothWays) {
    TestImage t(5, 3, 2);
    EXPECT_EQ(t.at(-1, 0), t.at(4, 0));
    EXPECT_EQ(t.at(5, 0), t.at(0, 0));
    EXPECT_EQ(t.at(2, -1), t.at(2, 2));
    // More than one period away: -6 + 2 * 5 = 4 and -4 + 2 * 3 = 2, so adding the size once would
    // not be enough.
    EXPECT_EQ(t.at(-6, -4), t.at(4, 2));
    EXPECT_EQ(t.at(3, 1), t.pixels.data() + (3 + 5 * 1) * 2);
}

TEST(NormalPass, FlatHeightIsStraightUpEverywhere) {
    const struct {
        int32_t w, h;
        float height, strength;
    } cases[] = {{1, 1, 0.3f, 1.0f}, {3, 2, 0.0f, 0.02f}, {8, 8, 0.7f, 0.05f}, {16, 4, 1.0f, 0.0025f}};
    for (const auto& c : cases) {
        TestImage t(c.w, c.h, 12);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) t.at(x, y)[kHeightChannel] = c.height;
        normalPass(t.image, c.strength);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                // The normal (0, 0, 1) is stored as n * 0.5 + 0.5. Height differences are exactly
                // 0 here, so the comparison needs no tolerance.
                EXPECT_EQ(t.at(x, y)[8], 0.5f);
                EXPECT_EQ(t.at(x, y)[9], 0.5f);
                EXPECT_EQ(t.at(x, y)[10], 1.0f);
                EXPECT_EQ(t.at(x, y)[7], -7.0f);  // nothing else written
                EXPECT_EQ(t.at(x, y)[kHeightChannel], c.height);
            }
        }
    }
}

TEST(NormalPass, UnitRampTiltsByFortyFiveDegrees) {
    // Height rising by 1/width per texel with strength 1: slope 1 in texel units.
    const int32_t w = 16, h = 8;
    // Slope 1 along x gives the normal (-1, 0, 1) before normalizing, hence components of size
    // sqrt(0.5). The ramp along y also divides by w, because the pass scales height differences by
    // the width on both axes.
    const float r = std::sqrt(0.5f);
    const struct {
        bool alongX;
        float nx, ny;
    } cases[] = {{true, -r, 0.0f}, {false, 0.0f, -r}};
    for (const auto& c : cases) {
        TestImage t(w, h, 12);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                t.at(x, y)[kHeightChannel] = static_cast<float>(c.alongX ? x : y) / w;
        normalPass(t.image, 1.0f);
        // Away from the wrapped seam of the ramp.
        for (int32_t y = 1; y < h - 1; ++y) {
            for (int32_t x = 1; x < w - 1; ++x) {
                EXPECT_NEAR(t.at(x, y)[8], c.nx * 0.5f + 0.5f, 1e-5f);
                EXPECT_NEAR(t.at(x, y)[9], c.ny * 0.5f + 0.5f, 1e-5f);
                EXPECT_NEAR(t.at(x, y)[10], r * 0.5f + 0.5f, 1e-5f);
            }
        }
    }
}

TEST(GradientPass, RampsGiveTheScaledSobelTurnedAQuarter) {
    const int32_t n = 256;
    const struct {
        bool alongX;
        // For the x ramp only sx is non-zero, so channel 1 becomes 0.5 + 0.125 = 0.625. Channel 0
        // takes -sy, so the y ramp lowers it to 0.375.
        float c0, c1;
    } cases[] = {{true, 0.5f, 0.625f}, {false, 0.375f, 0.5f}};  // (8/n) / 8 * 64 * 0.5 = 0.125
    for (const auto& c : cases) {
        TestImage t(n, n, 4);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x) t.at(x, y)[2] = static_cast<float>(c.alongX ? x : y) / n;
        gradientPass(t.image);
        // The first and last rows and columns are left out because the ramp jumps from its end
        // back to 0 there.
        for (int32_t y = 1; y < n - 1; y += 17) {
            for (int32_t x = 1; x < n - 1; x += 13) {
                EXPECT_NEAR(t.at(x, y)[0], c.c0, 1e-5f);
                EXPECT_NEAR(t.at(x, y)[1], c.c1, 1e-5f);
                EXPECT_EQ(t.at(x, y)[3], -7.0f);
            }
        }
    }
}

// Both passes read across the edges: shifting the input cyclically shifts the output exactly.
TEST(PostPasses, WrapAtTheEdges) {
    const int32_t w = 9, h = 7, sx = 4, sy = 3;
    TestImage a(w, h, 12), b(w, h, 12);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The normal pass reads the height channel and the gradient pass reads channel 2, so
            // both get the same values.
            a.at(x, y)[kHeightChannel] = a.at(x, y)[2] = sampleHeight(x, y);
            b.at(x + sx, y + sy)[kHeightChannel] = b.at(x + sx, y + sy)[2] = sampleHeight(x, y);
        }
    }
    normalPass(a.image, 0.3f);
    normalPass(b.image, 0.3f);
    gradientPass(a.image);
    gradientPass(b.image);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            for (int32_t ch : {0, 1, 8, 9, 10}) {
                EXPECT_EQ(a.at(x, y)[ch], b.at(x + sx, y + sy)[ch]) << x << "," << y << " ch " << ch;
            }
        }
    }
    // The edge texels do see their wrapped neighbours: not flat.
    EXPECT_NE(a.at(0, 0)[10], 1.0f);
}

// The passes as written out with wrapped texel access, one texel at a time: the row-parallel
// passes must give the same bits for any size (one-texel and one-row images wrap onto
// themselves) and any worker count.
void referenceNormalPass(TextureImage& image, float strength) {
    const float s = static_cast<float>(image.width) * strength;
    static const int32_t offsets[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    // The pairs are a quarter turn apart, first the four side neighbours, then the four diagonals,
    // which makes every cross product point up. Their order must stay, since float sums depend on
    // it and the results are compared bit for bit.
    static const int32_t pairs[8][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 0}, {1, 3}, {3, 5}, {5, 7}, {7, 1}};
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            float* texel = texelAt(image, x, y);
            Vec3 d[8];
            for (int32_t k = 0; k < 8; ++k) {
                const float h = texelAt(image, x + offsets[k][0], y + offsets[k][1])[kHeightChannel];
                d[k] = {float(offsets[k][0]), float(offsets[k][1]), (h - texel[kHeightChannel]) * s};
            }
            Vec3 n = {0.0f, 0.0f, 0.0f};
            // With slope 1 along x, d[0] = (1, 0, 1) and d[2] = (0, 1, 0) give (-1, 0, 1): x is
            // minus the slope.
            for (const auto& pair : pairs) n += cross(d[pair[0]], d[pair[1]]);
            n = normalize(n);
            for (int32_t c = 0; c < 3; ++c) texel[kNormalChannel + c] = (&n.x)[c] * 0.5f + 0.5f;
        }
    }
}

void referenceGradientPass(TextureImage& image) {
    auto h = [&image](int32_t x, int32_t y) { return texelAt(image, x, y)[2]; };
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // Right column minus left column with weights 1, 2, 1: a ramp rising 1/n per texel
            // gives 4 * 2/n = 8/n.
            const float sx = (h(x + 1, y - 1) + 2.0f * h(x + 1, y) + h(x + 1, y + 1)) -
                             (h(x - 1, y - 1) + 2.0f * h(x - 1, y) + h(x - 1, y + 1));
            const float sy = (h(x - 1, y + 1) + 2.0f * h(x, y + 1) + h(x + 1, y + 1)) -
                             (h(x - 1, y - 1) + 2.0f * h(x, y - 1) + h(x + 1, y - 1));
            // The gradient (sx, sy) is stored as (-sy, sx), a quarter turn, centred on 0.5.
            // Channel 2 is not written, so later texels still read the original input.
            texelAt(image, x, y)[0] = (-sy / 8.0f) * 64.0f * 0.5f + 0.5f;
            texelAt(image, x, y)[1] = (sx / 8.0f) * 64.0f * 0.5f + 0.5f;
        }
    }
}

TEST(PostPasses, SameBitsAsTexelByTexelForAnySizeAndWorkers) {
    const struct {
        // Includes more workers than rows (6x1 on 4) and a width of 2, where the left and right
        // neighbours are the same texel.
        int32_t w, h, workers;
    } cases[] = {{1, 1, 1}, {1, 5, 3}, {6, 1, 4}, {2, 2, 2}, {9, 7, 1}, {9, 7, 5}, {33, 40, 15}};
    for (const auto& c : cases) {
        TestImage pooled(c.w, c.h, 12), reference(c.w, c.h, 12);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                for (TestImage* t : {&pooled, &reference})
                    t->at(x, y)[kHeightChannel] = t->at(x, y)[2] = sampleHeight(x, y);
            }
        }
        normalPass(pooled.image, 0.05f, TaskPool{c.workers});
        gradientPass(pooled.image, TaskPool{c.workers});
        referenceNormalPass(reference.image, 0.05f);
        referenceGradientPass(reference.image);
        // Compares whole buffers, so a stray write over a sentinel fails too, and -0 does not pass
        // for +0.
        EXPECT_EQ(std::memcmp(pooled.pixels.data(), reference.pixels.data(),
                              pooled.pixels.size() * sizeof(float)),
                  0)
            << c.w << "x" << c.h << " on " << c.workers;
    }
}

}  // namespace
