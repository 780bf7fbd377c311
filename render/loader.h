// The content build's shared tables and steps: the mesh table, the texture sets, the mesh
// slots and texture sets built ahead of their uploads, and the hook through which every build
// step ticks the loading bar.
#pragma once
#include <cstdint>

#include "gpu/program.h"
#include "mesh/mesh.h"
#include "mesh/objects/objects.h"  // kMeshSlotCount and the mesh table
#include "render/queue.h"
#include "render/texture_sets.h"

constexpr int32_t kContentTicks = 91;

// The global mesh table, filled by the content build; scenes address it by slot.
extern MeshSlot gMeshSlots[kMeshSlotCount];

inline const MeshSlot& meshSlot(int32_t slot) { return gMeshSlots[slot]; }
inline const MeshSlot& meshSlot(MeshId id) { return gMeshSlots[static_cast<int32_t>(id)]; }

// One loading-bar step; programs is given on the steps of the program loop and of the shot list.
using ContentTick = void (*)(const ProgramSet* programs);
// The loading bar installs its step here; null (the default) makes ticks do nothing.
void setContentTick(ContentTick tick);
ContentTick contentTick();
void tickContent(const ProgramSet* programs);
// An observer of the build besides the loading bar (the offline renderer reports progress):
// after every tick it gets the ticks done since it was set. Null (the default) for none.
using ContentProgress = void (*)(int32_t ticksDone, void* user);
void setContentProgress(ContentProgress progress, void* user);

// The texture sets built ahead: the recipes are generated in order 0..15 on a thread of their
// own (each spreading over the task pool's workers) and converted to 8-bit there, while the GL
// thread builds programs and meshes; the GL thread uploads them in the same order, each as
// soon as it is ready. At most two finished sets wait, which bounds the memory.
struct TextureSetPipeline;
TextureSetPipeline* startTextureSets(int32_t qualityUp, int32_t qualityDown);
// Uploads the sets that are ready now, in order, without waiting (between other steps, so the
// generator need not wait for room); returns how many.
int32_t uploadReadyTextureSets(TextureSetPipeline* pipeline, GpuDevice* device);
// The next set (0, 1, ... in turn) as a texture set: uploaded already, or waited for and
// uploaded now; returns it.
int32_t uploadNextTextureSet(TextureSetPipeline* pipeline, GpuDevice* device);
// After the last upload: joins the thread, records its times and frees the pipeline.
void finishTextureSets(TextureSetPipeline* pipeline);

// The mesh slots built ahead: 0..38 in order on a thread of their own with the given pool
// (which nothing else may use until finishMeshSlots), while the GL thread builds programs; the
// GL thread uploads them in the same order. All may wait (about 34 MB of packed vertices).
struct MeshSlotPipeline;
MeshSlotPipeline* startMeshSlots(MeshPool& pool);
// Waits for the next slot (0, 1, ... in turn) and uploads it into the mesh table; returns it.
int32_t uploadNextMeshSlot(MeshSlotPipeline* pipeline, GpuDevice* device);
// After the last upload: joins the thread, records its wait and frees the pipeline.
void finishMeshSlots(MeshSlotPipeline* pipeline);

// Wall-clock seconds of the phases of the last content build (measured, not part of the show).
struct ContentBuildTimes {
    double programs, meshes, textures, rest;
    double warmUp;             // the part of rest spent warming the programs
    double textureUpload;      // the GL thread uploading sets, in whichever phase
    double textureWait;        // the GL thread waiting for a set to be generated
    double generatorStall;     // the generator waiting for the GL thread to take a set
    double texturesGenerated;  // from the start of the build until the last set was converted
    double meshWait;           // the GL thread waiting for a mesh slot to be built
};
ContentBuildTimes& contentBuildTimes();
