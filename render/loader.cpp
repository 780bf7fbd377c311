#include "render/loader.h"

#include <chrono>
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

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
}  // namespace

struct TextureSetPipeline {
    int32_t qualityUp, qualityDown;
    std::mutex lock;
    std::condition_variable changed;
    ConvertedTextureSet sets[kTextureSetCount];
    bool ready[kTextureSetCount];
    int32_t taken;   // sets the GL thread has taken (and uploaded)
    int32_t handed;  // sets uploadNextTextureSet has returned
    std::thread generator;
    Clock::time_point start;
    double generatorStall;  // generator thread, waiting for room
    double generated;       // from the start until the last set was converted
    double upload, wait;    // GL thread
};

static void generateTextureSets(TextureSetPipeline* p) {
    for (int32_t set = 0; set < kTextureSetCount; ++set) {
        {
            const Clock::time_point stall = Clock::now();
            std::unique_lock<std::mutex> hold(p->lock);
            p->changed.wait(hold, [&] { return set - p->taken < kTextureSetsAhead; });
            p->generatorStall += secondsSince(stall);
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
    p->generated = secondsSince(p->start);
}

TextureSetPipeline* startTextureSets(int32_t qualityUp, int32_t qualityDown) {
    auto* p = new (heapAllocate(sizeof(TextureSetPipeline))) TextureSetPipeline();
    p->qualityUp = qualityUp;
    p->qualityDown = qualityDown;
    for (bool& r : p->ready) r = false;
    p->taken = p->handed = 0;
    p->start = Clock::now();
    p->generatorStall = p->generated = p->upload = p->wait = 0.0;
    p->generator = std::thread(generateTextureSets, p);
    return p;
}

// Takes the next set off the queue (waiting for it when `wait`) and uploads it; false when it
// was not ready and `wait` is false.
static bool uploadTakenSet(TextureSetPipeline* p, GpuDevice* device, bool wait) {
    ConvertedTextureSet converted;
    int32_t set;
    {
        std::unique_lock<std::mutex> hold(p->lock);
        set = p->taken;
        if (set >= kTextureSetCount) return false;
        if (!p->ready[set]) {
            if (!wait) return false;
            const Clock::time_point waiting = Clock::now();
            p->changed.wait(hold, [&] { return p->ready[set]; });
            p->wait += secondsSince(waiting);
        }
        converted = p->sets[set];
        p->taken = set + 1;
        p->changed.notify_all();
    }
    const Clock::time_point upload = Clock::now();
    uploadConvertedSet(device, converted, gTextureSets[set]);
    p->upload += secondsSince(upload);
    return true;
}

int32_t uploadReadyTextureSets(TextureSetPipeline* p, GpuDevice* device) {
    int32_t uploaded = 0;
    while (uploadTakenSet(p, device, false)) ++uploaded;
    return uploaded;
}

int32_t uploadNextTextureSet(TextureSetPipeline* p, GpuDevice* device) {
    const int32_t set = p->handed++;
    if (set >= p->taken) uploadTakenSet(p, device, true);
    return set;
}

void finishTextureSets(TextureSetPipeline* p) {
    p->generator.join();
    ContentBuildTimes& times = contentBuildTimes();
    times.textureUpload = p->upload;
    times.textureWait = p->wait;
    times.generatorStall = p->generatorStall;
    times.texturesGenerated = p->generated;
    p->~TextureSetPipeline();
    heapFree(p);
}
