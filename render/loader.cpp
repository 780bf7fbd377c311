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
TextureHandle gTextureSets[kTextureSetCount][kTextureSetSlots];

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

// Uploads a packed mesh of the slot's row into a new vertex buffer and frees it.
static MeshSlot& uploadMeshSlot(GpuDevice* device, int32_t slot, PackedMesh& packed, MeshSlot& out) {
    const MeshTableRow& row = meshTableRow(slot);
    out.mesh.vertexBuffer = createVertexBuffer(device);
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

// ---- items built ahead ----------------------------------------------------------------------

namespace {
constexpr int32_t kTextureSetsAhead = 2;
const int32_t kChannelsPerOutput[kMaxSetOutputs] = {4, 4, 4, 4};

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Items 0..count-1 made in order on a thread of their own and taken in the same order by the
// GL thread; at most `ahead` finished items wait. The owner stores item k before markMade(k).
struct AheadQueue {
    std::mutex lock;
    std::condition_variable changed;
    int32_t count, ahead;
    int32_t made;   // items finished
    int32_t taken;  // items the GL thread has taken
    double stall;   // the maker, waiting for room
    double wait;    // the GL thread, waiting for an item
};

void initAheadQueue(AheadQueue& q, int32_t count, int32_t ahead) {
    q.count = count;
    q.ahead = ahead;
    q.made = q.taken = 0;
    q.stall = q.wait = 0.0;
}

void waitForRoom(AheadQueue& q, int32_t item) {
    const Clock::time_point start = Clock::now();
    std::unique_lock<std::mutex> hold(q.lock);
    q.changed.wait(hold, [&] { return item - q.taken < q.ahead; });
    q.stall += secondsSince(start);
}

void markMade(AheadQueue& q, int32_t item) {
    std::lock_guard<std::mutex> hold(q.lock);
    q.made = item + 1;
    q.changed.notify_all();
}

// The next item's index once it is made (waiting for it when `wait`); -1 when it is not made
// yet and `wait` is false, or when all are taken.
int32_t takeNext(AheadQueue& q, bool wait) {
    std::unique_lock<std::mutex> hold(q.lock);
    const int32_t item = q.taken;
    if (item >= q.count) return -1;
    if (q.made <= item) {
        if (!wait) return -1;
        const Clock::time_point start = Clock::now();
        q.changed.wait(hold, [&] { return q.made > item; });
        q.wait += secondsSince(start);
    }
    q.taken = item + 1;
    q.changed.notify_all();
    return item;
}

}  // namespace

// ---- texture sets built ahead ---------------------------------------------------------------

struct TextureSetPipeline {
    int32_t qualityUp, qualityDown;
    AheadQueue queue;
    ConvertedTextureSet sets[kTextureSetCount];
    int32_t handed;  // sets uploadNextTextureSet has returned
    std::thread generator;
    Clock::time_point start;
    double generated;  // from the start until the last set was converted
    double upload;     // GL thread
};

static void generateTextureSets(TextureSetPipeline* p) {
    for (int32_t set = 0; set < kTextureSetCount; ++set) {
        waitForRoom(p->queue, set);
        TextureImage image = createRecipeImage(set, p->qualityUp, p->qualityDown);
        generateRecipe(image, set);
        p->sets[set] = convertTextureSet(image, kChannelsPerOutput, recipeOutputs(set));
        destroyTextureImage(image);
        markMade(p->queue, set);
    }
    p->generated = secondsSince(p->start);
}

TextureSetPipeline* startTextureSets(int32_t qualityUp, int32_t qualityDown) {
    auto* p = new (heapAllocate(sizeof(TextureSetPipeline))) TextureSetPipeline();
    p->qualityUp = qualityUp;
    p->qualityDown = qualityDown;
    initAheadQueue(p->queue, kTextureSetCount, kTextureSetsAhead);
    p->handed = 0;
    p->start = Clock::now();
    p->generated = p->upload = 0.0;
    p->generator = std::thread(generateTextureSets, p);
    return p;
}

// Takes the next set off the queue (waiting for it when `wait`) and uploads it; false when it
// was not ready and `wait` is false.
static bool uploadTakenSet(TextureSetPipeline* p, GpuDevice* device, bool wait) {
    const int32_t set = takeNext(p->queue, wait);
    if (set < 0) return false;
    const Clock::time_point upload = Clock::now();
    uploadConvertedSet(device, p->sets[set], gTextureSets[set]);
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
    if (set >= p->queue.taken) uploadTakenSet(p, device, true);
    return set;
}

void finishTextureSets(TextureSetPipeline* p) {
    p->generator.join();
    ContentBuildTimes& times = contentBuildTimes();
    times.textureUpload = p->upload;
    times.textureWait = p->queue.wait;
    times.generatorStall = p->queue.stall;
    times.texturesGenerated = p->generated;
    p->~TextureSetPipeline();
    heapFree(p);
}

// ---- mesh slots built ahead -----------------------------------------------------------------

struct MeshSlotPipeline {
    MeshPool* pool;
    AheadQueue queue;
    PackedMesh packed[kMeshSlotCount];
    std::thread builder;
};

static void buildMeshSlots(MeshSlotPipeline* p) {
    for (int32_t slot = 0; slot < kMeshSlotCount; ++slot) {
        waitForRoom(p->queue, slot);
        const MeshTableRow& row = meshTableRow(slot);
        p->packed[slot] = buildPackedMesh(row.builder, *p->pool, row.layout);
        markMade(p->queue, slot);
    }
}

MeshSlotPipeline* startMeshSlots(MeshPool& pool) {
    auto* p = new (heapAllocate(sizeof(MeshSlotPipeline))) MeshSlotPipeline();
    p->pool = &pool;
    initAheadQueue(p->queue, kMeshSlotCount, kMeshSlotCount);
    p->builder = std::thread(buildMeshSlots, p);
    return p;
}

int32_t uploadNextMeshSlot(MeshSlotPipeline* p, GpuDevice* device) {
    const int32_t slot = takeNext(p->queue, true);
    uploadMeshSlot(device, slot, p->packed[slot], gMeshSlots[slot]);
    return slot;
}

void finishMeshSlots(MeshSlotPipeline* p) {
    p->builder.join();
    contentBuildTimes().meshWait = p->queue.wait;
    p->~MeshSlotPipeline();
    heapFree(p);
}
