// --texture K: generates recipe K at the chosen quality and writes each of its output textures
// as an RGBA PNG, converted to bytes exactly as the GPU upload converts them.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/task_pool.h"
#include "texture/image.h"
#include "texture/recipes.h"
#include "tools/render/modes.h"
#include "tools/render/progress.h"
#include "tools/render/png_write.h"

namespace {

// floor(saturate(s) * 255) per channel; channels the output lacks give 0.
void convertOutput(const TextureImage& image, int32_t firstChannel, int32_t count,
                   std::vector<uint8_t>& rgba) {
    const size_t texels = static_cast<size_t>(image.width) * image.height;
    rgba.assign(texels * 4, 0);
    for (size_t i = 0; i < texels; ++i) {
        const float* texel = image.pixels + i * image.channels + firstChannel;
        for (int32_t c = 0; c < count && c < 4; ++c) {
            rgba[i * 4 + c] = static_cast<uint8_t>(std::floor(saturate(texel[c]) * 255.0f));
        }
    }
}

// Rows in image order (row 0 is v near 0); alpha kept, since outputs store data in it.
bool writeRgbaPng(const std::string& path, int32_t width, int32_t height,
                  const std::vector<uint8_t>& rgba, std::string* error) {
    std::vector<const uint8_t*> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgba.data() + static_cast<size_t>(y) * width * 4;
    return writePngRows(path, width, height, rows.data(), true, error);
}

}  // namespace

int renderTexturePreview(const RenderOptions& options) {
    const int32_t recipe = options.texture;
    if (recipe < 0 || recipe >= kTextureRecipeCount) {
        std::fprintf(stderr, "noctil-render: --texture takes a recipe number from 0 to %d\n",
                     kTextureRecipeCount - 1);
        return 2;
    }
    // Quality 0 low, 1 medium, 2 high: the show's size factors.
    const int32_t q = options.quality;
    const int32_t qualityUp = q > 1 ? 1 << (q - 1) : 1;
    const int32_t qualityDown = q < 1 ? 1 << (1 - q) : 1;

    TextureImage image = createRecipeImage(recipe, qualityUp, qualityDown);
    progressNote("generating texture recipe %d (%dx%d)", recipe, image.width, image.height);
    const auto start = std::chrono::steady_clock::now();
    generateRecipe(image, recipe);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();

    const int32_t outputs = recipeOutputs(recipe);
    std::vector<uint8_t> rgba;
    int status = 0;
    for (int32_t i = 0; i < outputs; ++i) {
        convertOutput(image, i * 4, 4, rgba);
        const std::string path = textureOutputPath(options.out, i, outputs);
        std::string error;
        if (!writeRgbaPng(path, image.width, image.height, rgba, &error)) {
            std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
            status = 1;
            break;
        }
        std::printf("%s\n", path.c_str());
    }
    std::printf("recipe %d: %dx%d, %d output%s, generated in %.1f ms on %d processors\n", recipe,
                image.width, image.height, outputs, outputs == 1 ? "" : "s", ms,
                processorCount());
    destroyTextureImage(image);
    return status;
}
