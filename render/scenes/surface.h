// Scene 1, the water surface (shots 0 to 2): a vessel bobbing on animated water that the
// object group falls into. Above the surface the water reflects and refracts the world; below
// it the same surface is seen from underneath with total internal reflection.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gpu/camera.h"
#include "gpu/draw.h"
#include "gpu/program.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"
#include "render/scenes/object_group.h"
#include "render/scenes/water.h"

// ---- scene 1 --------------------------------------------------------------------------------

constexpr int32_t kSurfaceParticleCapacity = 131072;
constexpr float kSurfaceFarPlane = 1000.0f;
constexpr int32_t kSurfaceParticlesEnd = 30000;  // particles are drawn before this scene time
constexpr int32_t kSurfaceWavesSwitch = 5650;    // the calmer waves from here
constexpr Vec3 kSurfaceWaterCentre = {9.9f, 0.0f, 16.5f};

// The two media: air (no fog) and water, whose density steps up at 29952 ms.
WaterMedia surfaceMedia(int32_t t);


// "J_": smallest and largest amplitude, wavelength per amplitude, steepness.
Vec4 surfaceWaveParameters(int32_t t);
// "n_" (rain on the water in the first ten seconds) and "o_" (radius of the rain area).
float surfaceRain(int32_t t);
float surfaceRainRadius(int32_t t);

// The float O of the vessel, the pole with its blades, the object group G.
RigidTransform surfaceFloat(int32_t t);
RigidTransform surfacePole(int32_t t);
RigidTransform surfaceGroup(int32_t t);

struct SurfaceScene : Scene {
    ParticleSystem particles;
    Material water;
    const MeshSlot* waterMesh = nullptr;
    Material sky;
    ObjectPart parts[4] = {};
    ObjectGroup group = {};

    // Of the last frame, for whoever looks.
    bool above = false;

    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
    void advanceSceneParticles(int32_t sceneTime) override;
};

void initSurfaceScene(SurfaceScene& scene);
