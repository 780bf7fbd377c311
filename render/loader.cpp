#include "render/loader.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "core/memory.h"
#include "core/texture_image.h"
#include "gpu/texture.h"
#include "texture/image.h"
#include "texture/recipes.h"

MeshSlot gMeshSlots[kMeshSlotCount];
int32_t gTextureSets[kTextureSetCount][kTextureSetSlots];

static ContentTick gContentTick = nullptr;
static ContentProgress gContentProgress = nullptr;
static void* gContentProgressUser = nullptr;
static int32_t gContentTicksDone = 0;
static ContentBuildTimes gContentBuildTimes;

void setContentTick(ContentTick tick) { gContentTick = tick; }
ContentTick contentTick() { return gContentTick; }
void tickContent(const ProgramSet* programs) {
    if (gContentTick) gContentTick(programs);
    if (gContentProgress) gContentProgress(++gContentTicksDone, gContentProgressUser);
}

void setContentProgress(ContentProgress progress, void* user) {
    gContentProgress = progress;
    gContentProgressUser = user;
    gContentTicksDone = 0;
}

ContentBuildTimes& contentBuildTimes() { return gContentBuildTimes; }

// The two GPU vertex layouts of the mesh table (all floats; attribute i feeds location i).
static const VertexAttribute kFullLayout[4] = {{"D_", 3, 3}, {"C_", 3, 3}, {"E_", 4, 3}, {"F_", 2, 3}};
static const VertexAttribute kCompactLayout[3] = {{"D_", 3, 3}, {"C_", 3, 3}, {"F_", 2, 3}};

MeshSlot& buildMeshSlot(GpuDevice* device, MeshPool& pool, int32_t slot, MeshSlot& out) {
    const MeshTableRow& row = meshTableRow(slot);
    out.mesh.vertexBuffer = createVertexBuffer(device);
    PackedMesh packed = buildPackedMesh(row.builder, pool, row.layout);
    out.boundsMin = packed.bounds.minimum;
    out.boundsMax = packed.bounds.maximum;
    const VertexAttribute* layout = row.layout == VertexLayout::Full ? kFullLayout : kCompactLayout;
    const int32_t stride = row.vertexStride;
    uploadVertexBuffer(device, out.mesh.vertexBuffer, layout, row.attributeCount, stride,
                       packed.vertices, packed.vertexCount * stride,
                       packed.indices, packed.elementCount * static_cast<int32_t>(sizeof(int32_t)));
    out.mesh.elementCount = packed.elementCount;
    out.mesh.instanceCount = 0;
    destroyPackedMesh(packed);
    return out;
}

void buildTextureSet(GpuDevice* device, int32_t set, int32_t qualityUp, int32_t qualityDown) {
    TextureImage image = createRecipeImage(set, qualityUp, qualityDown);
    generateRecipe(image, set);
    const int32_t channelCounts[kMaxSetOutputs] = {4, 4, 4, 4};
    uploadTextureSet(device, image, channelCounts, recipeOutputs(set), gTextureSets[set]);
    destroyTextureImage(image);
}

// ---- texture sets built ahead ---------------------------------------------------------------

namespace {
constexpr int32_t kTextureSetsAhead = 2;
const int32_t kChannelsPerOutput[kMaxSetOutputs] = {4, 4, 4, 4};
}  // namespace

struct TextureSetPipeline {
    int32_t qualityUp, qualityDown;
    std::mutex lock;
    std::condition_variable changed;
    ConvertedTextureSet sets[kTextureSetCount];
    bool ready[kTextureSetCount];
    int32_t taken;  // sets the GL thread has taken
    std::thread generator;
};

static void generateTextureSets(TextureSetPipeline* p) {
    for (int32_t set = 0; set < kTextureSetCount; ++set) {
        {
            std::unique_lock<std::mutex> hold(p->lock);
            p->changed.wait(hold, [&] { return set - p->taken < kTextureSetsAhead; });
        }
        TextureImage image = createRecipeImage(set, p->qualityUp, p->qualityDown);
        generateRecipe(image, set);
        ConvertedTextureSet converted = convertTextureSet(image, kChannelsPerOutput, recipeOutputs(set));
        destroyTextureImage(image);
        std::lock_guard<std::mutex> hold(p->lock);
        p->sets[set] = converted;
        p->ready[set] = true;
        p->changed.notify_all();
    }
}

TextureSetPipeline* startTextureSets(int32_t qualityUp, int32_t qualityDown) {
    auto* p = new (heapAllocate(sizeof(TextureSetPipeline))) TextureSetPipeline();
    p->qualityUp = qualityUp;
    p->qualityDown = qualityDown;
    for (bool& r : p->ready) r = false;
    p->taken = 0;
    p->generator = std::thread(generateTextureSets, p);
    return p;
}

int32_t uploadNextTextureSet(TextureSetPipeline* p, GpuDevice* device) {
    ConvertedTextureSet converted;
    int32_t set;
    {
        std::unique_lock<std::mutex> hold(p->lock);
        set = p->taken;
        p->changed.wait(hold, [&] { return p->ready[set]; });
        converted = p->sets[set];
        p->taken = set + 1;
        p->changed.notify_all();
    }
    uploadConvertedSet(device, converted, gTextureSets[set]);
    return set;
}

void finishTextureSets(TextureSetPipeline* p) {
    p->generator.join();
    p->~TextureSetPipeline();
    heapFree(p);
}
