// Scene 6, the block interior: the camera moves close round the city-block model with its
// glowing posts, a slab, a glowing disc, railings, a figure, a flickering cube and a leaning
// column. Two cold spots shine in from above throughout; a third is on for the first 3 s; two
// searchlights sweep across between 4.5 and 8 s; from 8 s a red glow rises from the disc, and
// after 19.5 s the camera trembles.
#pragma once
#include <cstdint>

#include "gpu/camera.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"

struct BlockScene : Scene {

    ParticleSystem particles;
    const MeshSlot* blockMesh = nullptr;
    SurfaceMaterial stoneMaterial;
    const MeshSlot* postsMesh = nullptr;
    SurfaceMaterial postsMaterial;
    const MeshSlot* slabMesh = nullptr;
    SurfaceMaterial slabMaterial;
    const MeshSlot* discMesh = nullptr;
    SurfaceMaterial discMaterial;
    const MeshSlot* railingMesh = nullptr;
    SurfaceMaterial cubeMaterial;
    const MeshSlot* figureMesh = nullptr;
    const MeshSlot* cubeMesh = nullptr;
    const MeshSlot* columnMesh = nullptr;
    SurfaceMaterial columnMaterial;

    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
    void advanceSceneParticles(int32_t sceneTime) override;
};

BlockScene& initBlockScene(BlockScene& scene);

// ---- per-frame rules (no GPU) ---------------------------------------------------------------

// Medium of spline 29; the phase is more forward-peaked while the third spot is on.
FogParams blockFog(int32_t t);

// The light slots of the scene.
constexpr int32_t kBlockColdSpotA = 0;
constexpr int32_t kBlockColdSpotB = 1;
constexpr int32_t kBlockThirdSpot = 2;
constexpr int32_t kBlockSearchlightA = 3;
constexpr int32_t kBlockSearchlightB = 4;
constexpr int32_t kBlockDiscGlow = kBlockSearchlightA;  // the slot, once the sweep is over

// The five lights of scene time t: two cold spots always, the third before 3 s, the two
// searchlights in [4500, 8000), the glow of the disc (a half-space light) from 8001.
LightSet& setBlockLights(LightSet& lights, int32_t t);

// Emissive colour of the flickering cube (spline 33).
Vec3 blockCubeEmissive(int32_t t);

// The frame camera, trembling after 19.5 s of scene time.
CameraState blockCamera(const CameraState& camera, int32_t t);
