/*
 * Checks the procedural texture recipes at three levels: the shape functions they are built from,
 * single texel functions, and whole generated images. Texel calls one texel function directly,
 * without the passes that run over a finished image, so exact values and thresholds can be checked
 * at a chosen uv. Generated creates an image, runs the whole recipe with a given number of workers
 * and frees it. The parameterized test at the end applies the general rules to each entry of the
 * recipe list.
 */
#include "texture/recipes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "texture/image.h"
#include "texture/noise.h"
#include "texture/shapes.h"

namespace {

// Quality factors (up, down).
constexpr int32_t kLow[2] = {1, 2};
// The first factor multiplies a recipe's size and the second divides it: recipe 1 has 512 here,
// 256 at low and 1024 at high.
constexpr int32_t kMedium[2] = {1, 1};
constexpr int32_t kHigh[2] = {2, 1};

// Fields not set here stay zero. The size is fixed at 512, whatever size the recipe's real image
// has.
TexelContext contextAt(float u, float v) {
    TexelContext c = {};
    c.width = c.height = 512;
    c.u = u;
    c.v = v;
    return c;
}

// Runs a texel function once into a scratch buffer. The buffer starts at -7, so a channel the
// function leaves unwritten fails an exact comparison.
struct Texel {
    float out[kTexelScratch];
    Texel(TexelFunction f, float u, float v) {
        for (float& x : out) x = -7.0f;
        f(contextAt(u, v), out);
    }
};

// A generated recipe image, freed at the end of the test.
struct Generated {
    TextureImage image;
    Generated(int32_t recipe, const int32_t quality[2], int32_t workers) {
        image = createRecipeImage(recipe, quality[0], quality[1]);
        generateRecipe(image, recipe, TaskPool{workers});
    }
    // Frees the pixels, so pointers taken from image must not outlive this object.
    ~Generated() { destroyTextureImage(image); }
    // Counts floats, not bytes; the memcmp calls multiply by sizeof(float).
    size_t floats() const { return static_cast<size_t>(image.width) * image.height * image.channels; }
};

TEST(RecipeList, SizesAndChannelsPerQuality) {
    const struct {
        // Recipe 0 keeps 256 at every quality, which Recipe0's comparison of low and high depends
        // on. Four channels make one output, so 12 channels give 3.
        int32_t recipe, low, medium, high, channels;
    } cases[] = {{0, 256, 256, 256, 4},    {1, 256, 512, 1024, 12},  {5, 64, 128, 256, 16},
                 {6, 256, 512, 1024, 4},   {9, 256, 512, 1024, 16},  {11, 256, 512, 1024, 12},
                 {12, 512, 1024, 2048, 12}, {15, 256, 512, 1024, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(recipeSize(c.recipe, kLow[0], kLow[1]), c.low) << c.recipe;
        EXPECT_EQ(recipeSize(c.recipe, kMedium[0], kMedium[1]), c.medium) << c.recipe;
        EXPECT_EQ(recipeSize(c.recipe, kHigh[0], kHigh[1]), c.high) << c.recipe;
        EXPECT_EQ(kTextureRecipes[c.recipe].channels, c.channels) << c.recipe;
        EXPECT_EQ(recipeOutputs(c.recipe), c.channels / 4);
    }
    TextureImage image = createRecipeImage(12, kLow[0], kLow[1]);
    EXPECT_EQ(image.width, 512);
    EXPECT_EQ(image.height, 512);
    EXPECT_EQ(image.channels, 12);
    destroyTextureImage(image);
}

TEST(ShapeFunctions, TileBevelAndStoneDome) {
    // The bevel repeats in each unit cell: (2.5, 7.5) is a centre like (0.5, 0.5), and (3.5, 0.98)
    // is 0.02 from a side, just like (0.02, 0.5).
    const struct {
        Vec2 p;
        float bevel;
    } cases[] = {{{0.5f, 0.5f}, 0.0f}, {{0.05f, 0.5f}, 0.9801f}, {{0.02f, 0.5f}, 1.0f},
                 {{3.5f, 0.98f}, 1.0f}, {{2.5f, 7.5f}, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(tileBevel(c.p), c.bevel, 1e-5f) << c.p.x << "," << c.p.y;
    EXPECT_EQ(tileBevel({0.02f, 0.5f}), 1.0f);

    for (float random : {0.0f, 0.37f, 0.99f}) {
        // Places the point at the brick's centre, where the dome reaches 0.15 whatever the brick's
        // random value. Moving local towards a corner must lower it.
        BrickResult b = {0.1f, random, 2, 3, {0.5f, 0.5f}};
        EXPECT_EQ(stoneDome({0.3f, 0.6f}, b), 0.15f);
        b.local = {0.9f, 0.1f};
        EXPECT_LT(stoneDome({0.3f, 0.6f}, b), 0.15f);
    }
}

TEST(ShapeFunctions, StoneSurfaceTurnsToMetalAtMixOne) {
    for (bool light : {false, true}) {
        const SurfaceRecord s = stoneSurface({0.3f, 0.7f}, 0.25f, 0.4f, light, 1.0f);
        EXPECT_EQ(s.albedo.x, 0.0f);
        EXPECT_EQ(s.albedo.y, 0.0f);
        EXPECT_EQ(s.albedo.z, 0.0f);
        EXPECT_FLOAT_EQ(s.specular.x, 1.0f);
        EXPECT_FLOAT_EQ(s.specular.y, 0.3f);
        EXPECT_FLOAT_EQ(s.specular.z, 0.2f);
        // The limits are 0.48 and 0.64, with 1e-6 allowed for rounding.
        EXPECT_GE(s.roughness, 0.8f * 0.6f - 1e-6f);
        EXPECT_LE(s.roughness, 0.8f * 0.8f + 1e-6f);
        EXPECT_EQ(s.height, 0.25f);
        EXPECT_EQ(s.alpha, 1.0f);
    }
    const SurfaceRecord stone = stoneSurface({0.3f, 0.7f}, 0.0f, 0.4f, true, 0.0f);
    // The Recipe12 inlay test uses this 0.04 to tell stone from metal.
    EXPECT_FLOAT_EQ(stone.specular.x, 0.04f);
    EXPECT_GT(stone.albedo.x, 0.2f);  // pale marble
}

TEST(ShapeFunctions, StarAndGlyphs) {
    EXPECT_LT(starEmblem({0, 0}), 0.0f);            // centre disc
    EXPECT_LT(starEmblem({-0.02f, 0.3f}), 0.0f);    // a point of the star
    EXPECT_LT(starEmblem({0.02f, -0.3f}), 0.0f);    // the opposite point
    EXPECT_GT(starEmblem({0.1f, 0.28f}), 0.05f);    // between points
    EXPECT_GT(starEmblem({0.6f, 0.0f}), 0.0f);      // beyond the tips
    // glyphPair's second copy is the first turned half a turn about the cell centre.
    for (Vec2 p : {Vec2{0.3f, 0.4f}, Vec2{0.7f, 0.2f}, Vec2{0.55f, 0.9f}}) {
        EXPECT_FLOAT_EQ(glyphPair(p), glyphPair(Vec2{1, 1} - p));
    }
    EXPECT_GT(glyphShape({2.0f, 2.0f}), 0.0f);  // outside the glyph's box
}

TEST(Recipe5, YellowBelowGlowingStripAbove) {
    const Texel low(recipe5Texel, 0.3f, 0.5f);
    // Four groups of four channels. The third group, where normals go, is still 0 because the
    // normal pass has not run on a single texel.
    const float below[16] = {0.9f, 0.9f, 0.05f, 1, 0.04f, 0.04f, 0.04f, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(low.out[i], below[i]) << i;
    for (float v : {0.86f, 0.9f, 0.999f}) {
        const Texel high(recipe5Texel, 0.7f, v);
        const float above[16] = {0, 0, 0, 1, 0.7f, 0.7f, 0.7f, 0.8f, 0, 0, 0, 0, 1, 1, 1, 1};
        for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(high.out[i], above[i]) << v << " " << i;
    }
}

TEST(Recipe10, FullHeightAtTheFoot) {
    for (float v : {0.0005f, 0.005f, 0.01f}) {
        for (float u : {0.01f, 0.025f, 0.3f, 0.77f}) {
            EXPECT_EQ(Texel(recipe10Texel, u, v).out[kHeightChannel], 1.0f) << u << "," << v;
        }
    }
    // Above the foot the flutes show: the middle of a groove is low.
    EXPECT_LT(Texel(recipe10Texel, 0.025f, 0.5f).out[kHeightChannel], 0.01f);
}

TEST(Recipe3, TileCentresHaveNoBevel) {
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 6; ++i) {
            const Vec2 uv = {(i + 0.5f) / 6.0f, (j + 0.5f) / 4.0f};
            // The arguments must match those recipe3Texel uses. At a tile centre the bevel is 0,
            // and the grain alone moves the height between 0.25 and 0.26.
            const float grain = cellGrain(uv, 50, 5, 0.2f);
            EXPECT_NEAR(Texel(recipe3Texel, uv.x, uv.y).out[kHeightChannel],
                        lerpf(0.25f, 0.26f, grain), 1e-6f);
        }
    }
    // Between tiles the bevel adds up to 0.1.
    EXPECT_GT(Texel(recipe3Texel, 0.0f, 0.125f).out[kHeightChannel], 0.25f + 0.09f);
}

TEST(Recipe13, BricksWithRandomAboveSixTenthsAreUnworn) {
    int32_t unworn = 0, worn = 0, rougher = 0;
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            const float u = (x + 0.5f) / 128, v = (y + 0.5f) / 128;
            // Must repeat the layout numbers of recipe13Texel, or texels would be matched with the
            // wrong brick's random value.
            const BrickResult b = brickLayout(10, 24, 0.15f, {u, v});
            const float roughness = Texel(recipe13Texel, u, v).out[7];
            if (b.random >= 0.6f) {
                EXPECT_EQ(roughness, 0.9f);
                ++unworn;
            } else {
                EXPECT_GE(roughness, 0.9f);
                ++worn;
                // Adds 1 when the wear shows. Worn bricks may also have texels at exactly 0.9, so
                // the loop only requires at least 0.9 and the count proves that some exceed it.
                rougher += roughness > 0.9f;
            }
        }
    }
    EXPECT_GT(unworn, 0);
    EXPECT_GT(worn, 0);
    EXPECT_GT(rougher, 0);
}

TEST(Recipe12, VerticalMapping) {
    EXPECT_EQ(recipe12V(0.0f), 0.0f);
    EXPECT_EQ(recipe12V(0.1f), 0.05f);
    EXPECT_EQ(recipe12V(0.2f), 0.1f);
    // The largest float below 0.2 must map to just under 0.1, so the two parts of the mapping meet
    // without a jump.
    const float below = recipe12V(std::nextafter(0.2f, 0.0f));
    EXPECT_LT(below, 0.1f);
    EXPECT_GT(below, 0.0999f);
    EXPECT_EQ(recipe12V(1.0f), 1.0f);
    // 0.6 is half-way from 0.2 to 1, so it maps half-way from 0.1 to 1, to 0.55.
    EXPECT_FLOAT_EQ(recipe12V(0.6f), lerpf(0.1f, 1.0f, 0.5f));
    for (int32_t i = 1; i <= 1000; ++i) EXPECT_GE(recipe12V(i / 1000.0f), recipe12V((i - 1) / 1000.0f));
}

TEST(Recipe12, InlayBlockStartsStrictlyAboveV0096) {
    // v = 0.192 maps to V = 0.096 exactly, where the inlays are skipped and the metal mask of
    // the plain moulding is 0, leaving the stone's specular 0.04.
    ASSERT_EQ(recipe12V(0.192f), 0.096f);
    // The next float up, the smallest step that crosses the limit.
    const float vAbove = std::nextafter(0.192f, 1.0f);
    ASSERT_GT(recipe12V(vAbove), 0.096f);
    int32_t metal = 0;
    for (int32_t x = 0; x < 512; ++x) {
        const float u = (x + 0.5f) / 512;
        EXPECT_EQ(Texel(recipe12Texel, u, 0.192f).out[4], 0.04f) << u;
        // Channel 4 is the first specular component. The inlays cover only part of the width, so
        // it is enough that some columns rise above the stone's 0.04.
        metal += Texel(recipe12Texel, u, vAbove).out[4] > 0.05f;
    }
    EXPECT_GT(metal, 0);
}

TEST(Recipe0, SameAtEveryQualityAndEveryRun) {
    Generated low(0, kLow, 3), high(0, kHigh, 5), again(0, kLow, 3);
    // The sizes must agree before the memcmp below, which reads low.floats() values from both
    // images.
    ASSERT_EQ(low.image.width, 256);
    ASSERT_EQ(high.image.width, 256);
    EXPECT_EQ(std::memcmp(low.image.pixels, high.image.pixels, low.floats() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(low.image.pixels, again.image.pixels, low.floats() * sizeof(float)), 0);
    // Channel 3 averages sixteen values: it stays near the middle.
    double mean = 0;
    for (int32_t i = 0; i < 256 * 256; ++i) {
        const float* t = low.image.pixels + i * 4;
        for (int32_t c = 0; c < 4; ++c) {
            EXPECT_GE(t[c], 0.0f);
            EXPECT_LT(t[c], 1.0f);
        }
        // Summed in double, so that 65536 additions do not eat into the 0.01 tolerance.
        mean += t[0];
    }
    EXPECT_NEAR(mean / (256 * 256), 0.5, 0.01);
}

TEST(Recipe11, FlatGoldEverywhere) {
    Generated g(11, kLow, 4);
    const TextureImage& image = g.image;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const float* t = texelAt(image, x, y);
            // Channel 7 varies, so it is compared with itself here and limited to 0.8..1 below.
            // The height in channel 11 is 0 everywhere, which leaves the normal straight up,
            // stored as 0.5, 0.5, 1.
            const float expected[12] = {0, 0, 0, 1, 1, 0.766f, 0.2f, t[7], 0.5f, 0.5f, 1, 0};
            for (int32_t c = 0; c < 12; ++c) ASSERT_EQ(t[c], expected[c]) << x << "," << y << " ch " << c;
            ASSERT_GE(t[7], 0.8f);
            ASSERT_LE(t[7], 1.0f);
        }
    }
}

// Every recipe at "Low": the same image from one worker and from fifteen, finite everywhere,
// unit normals, alpha 1 on surfaces, recipe 9's unused fourth output 0.
class EveryRecipe : public ::testing::TestWithParam<int32_t> {};

TEST_P(EveryRecipe, SameForOneAndFifteenWorkers) {
    const int32_t recipe = GetParam();
    Generated one(recipe, kLow, 1), fifteen(recipe, kLow, 15);
    ASSERT_EQ(one.image.width, recipeSize(recipe, kLow[0], kLow[1]));
    EXPECT_EQ(std::memcmp(one.image.pixels, fifteen.image.pixels, one.floats() * sizeof(float)), 0);

    const TextureImage& image = one.image;
    // Images with 4 channels have no alpha or normal in this layout, so only the finite check
    // applies to them.
    const bool surface = image.channels >= 12;
    for (int32_t i = 0; i < image.width * image.height; ++i) {
        const float* t = image.pixels + static_cast<size_t>(i) * image.channels;
        // The memcmp above cannot find this fault: a NaN with the same bits in both images would
        // pass it.
        for (int32_t c = 0; c < image.channels; ++c) ASSERT_TRUE(std::isfinite(t[c])) << i << " ch " << c;
        if (surface) {
            ASSERT_EQ(t[3], 1.0f);
            // Undoes the stored n * 0.5 + 0.5. A normal made from heights leans but never turns
            // over, so z must stay above 0.
            const Vec3 n = {2 * t[8] - 1, 2 * t[9] - 1, 2 * t[10] - 1};
            ASSERT_NEAR(length(n), 1.0f, 1e-4f);
            ASSERT_GT(n.z, 0.0f);
        }
        if (recipe == 9) {
            for (int32_t c = 12; c < 16; ++c) ASSERT_EQ(t[c], 0.0f);
        }
    }
}

// Range leaves out its end value, so the parameters run from 0 to kTextureRecipeCount - 1 and a
// recipe added to the count is tested too.
INSTANTIATE_TEST_SUITE_P(Recipes, EveryRecipe, ::testing::Range(0, kTextureRecipeCount));

}  // namespace
