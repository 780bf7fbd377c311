// --content-hash: every mesh slot and every texture recipe at each quality, built on the CPU
// exactly as the loader builds them (no window, no GL), each reduced to one FNV-1a hash. Two
// builds that print the same lines generate the same content. One line per item:
//   mesh SLOT HASH VERTICES ELEMENTS NAME      packed vertices, triangle indices and bounds
//   texture RECIPE QUALITY HASH WxHxC          every float of the generated image
// HASH is eight hex digits; QUALITY is low, medium or high.
#include <cstdio>

#include "core/random.h"
#include "mesh/mesh.h"
#include "mesh/objects/objects.h"
#include "texture/image.h"
#include "texture/recipes.h"
#include "tools/render/modes.h"
#include "tools/render/progress.h"

namespace {

struct QualityFactors {
    const char* name;
    int32_t up, down;
};
// The show's factors: "Low" (1, 2), "Medium" (1, 1), "High" (2, 1).
constexpr QualityFactors kQualities[] = {{"low", 1, 2}, {"medium", 1, 1}, {"high", 2, 1}};

uint32_t meshHash(const PackedMesh& packed, VertexLayout layout) {
    uint32_t h = hashBytes(packed.vertices, static_cast<size_t>(packed.vertexCount) *
                                                vertexFloatCount(layout) * sizeof(float));
    h = hashBytes(packed.indices, static_cast<size_t>(packed.elementCount) * sizeof(int32_t), h);
    return hashBytes(&packed.bounds, sizeof(packed.bounds), h);
}

}  // namespace

int printContentHashes(const RenderOptions& options) {
    const int32_t qualities = options.contentHashQuality >= 0 ? 1 : 3;
    Progress progress("content hash", ProgressUnit::Steps);
    progress.begin(kMeshSlotCount + qualities * kTextureRecipeCount);
    int64_t done = 0;
    MeshPool pool;
    createMeshPool(pool);
    for (int32_t slot = 0; slot < kMeshSlotCount; ++slot) {
        const MeshTableRow& row = meshTableRow(slot);
        PackedMesh packed = buildPackedMesh(row.builder, pool, row.layout);
        std::printf("mesh %d %08x %d %d %s\n", slot, meshHash(packed, row.layout),
                    packed.vertexCount, packed.elementCount, row.name);
        std::fflush(stdout);
        destroyPackedMesh(packed);
        progress.step(++done);
    }
    destroyMeshPool(pool);

    for (int32_t q = 0; q < 3; ++q) {
        if (options.contentHashQuality >= 0 && options.contentHashQuality != q) continue;
        const QualityFactors& quality = kQualities[q];
        for (int32_t recipe = 0; recipe < kTextureRecipeCount; ++recipe) {
            TextureImage image = createRecipeImage(recipe, quality.up, quality.down);
            generateRecipe(image, recipe);
            const uint32_t h = hashBytes(image.pixels, static_cast<size_t>(image.width) *
                                                           image.height * image.channels *
                                                           sizeof(float));
            std::printf("texture %d %s %08x %dx%dx%d\n", recipe, quality.name, h, image.width,
                        image.height, image.channels);
            std::fflush(stdout);
            destroyTextureImage(image);
            progress.step(++done);
        }
    }
    return 0;
}
