// --texture K: generates recipe K at the chosen quality and writes each of its output textures
// as an RGBA PNG, converted to bytes by the GPU upload's own conversion.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/task_pool.h"
#include "gpu/texture.h"
#include "texture/image.h"
#include "texture/recipes.h"
#include "tools/render/modes.h"
#include "tools/render/progress.h"
#include "tools/render/png_write.h"

namespace {

// Rows in image order (row 0 is v near 0); alpha kept, since outputs store data in it.
bool writeRgbaPng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgba,
                  std::string* error) {
    std::vector<const uint8_t*> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgba + static_cast<size_t>(y) * width * 4;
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
    const int32_t channelCounts[kMaxSetOutputs] = {4, 4, 4, 4};
    ConvertedTextureSet converted = convertTextureSet(image, channelCounts, outputs);
    int status = 0;
    for (int32_t i = 0; i < outputs; ++i) {
        const std::string path = textureOutputPath(options.out, i, outputs);
        std::string error;
        if (!writeRgbaPng(path, image.width, image.height, converted.pixels[i], &error)) {
            std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
            status = 1;
            break;
        }
        std::printf("%s\n", path.c_str());
    }
    std::printf("recipe %d: %dx%d, %d output%s, generated in %.1f ms on %d processors\n", recipe,
                image.width, image.height, outputs, outputs == 1 ? "" : "s", ms,
                taskPoolDefault().processors);
    for (int32_t i = 0; i < outputs; ++i) heapFree(converted.pixels[i]);
    destroyTextureImage(image);
    return status;
}
