// Scene 4, the columns: terrain with noisy blocks, two rows of columns (some lying, some standing
// until they topple in the second visit), swaying shard clusters and a long slab, crossed by the
// object group. The lamps light the first visit; a spot from above takes over for the second,
// when the camera shakes.
#pragma once
#include <cstdint>

#include "gpu/camera.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"
#include "render/scenes/object_group.h"

struct ColumnsScene : Scene {

    ParticleSystem particles;
    const MeshSlot* blocksMesh = nullptr;
    const MeshSlot* columnMesh = nullptr;
    const MeshSlot* terrainMesh = nullptr;
    const MeshSlot* shardMeshA = nullptr;
    const MeshSlot* shardMeshB = nullptr;
    SurfaceMaterial swayMaterial;
    SurfaceMaterial stoneMaterial;
    ObjectGroup group = {};
    const MeshSlot* slabMesh = nullptr;
    SurfaceMaterial slabMaterial;

    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
    void advanceSceneParticles(int32_t sceneTime) override;
};

ColumnsScene& initColumnsScene(ColumnsScene& scene);

// ---- per-frame rules (no GPU) ---------------------------------------------------------------

// Stone parallax: off until 8 s.
float columnsStoneParallax(int32_t t);

// Upright share v of a column drawn with value f whose fall starts at g: 1 standing, 0 lying.
// Columns with f <= 0.8 always lie; the others fall over the 2800 ms after g.
float columnUpright(float f, int32_t g, int32_t t);

constexpr int32_t kColumnRows = 2;
constexpr int32_t kColumnsPerRow = 20;
constexpr int32_t kColumnCapacity = kColumnRows * kColumnsPerRow;

struct ColumnLayout {
    int32_t count;
    RigidTransform placements[kColumnCapacity];
    int32_t fallTime[kColumnCapacity];  // g of each placed column
    bool standing[kColumnCapacity];     // drawn with f > 0.8
};
// The two rows from a generator seeded 0: every grid position draws f, placed ones (f > 0.6)
// also draw their yaw after the hash-timed fall start.
ColumnLayout& layOutColumns(ColumnLayout& layout, int32_t t);

constexpr int32_t kShardClusterCount = 50;
// Model matrices of the 50 shard clusters (even ones of the dense shards, odd ones of the wide).
void layOutShards(Mat4 models[kShardClusterCount]);

// Group placement from spline 22 (yaw in degrees).
RigidTransform columnsGroupPlacement(int32_t t);

// The five lights: the spot from above (spline 19) and the group's lamps (spline 20) at their
// travelling placements.
LightSet& setColumnsLights(LightSet& lights, int32_t t, const RigidTransform& groupPlacement);

// The frame camera, shaken after 200 s of scene time.
CameraState columnsCamera(const CameraState& camera, int32_t t);
