// Scene 1, the water surface (shots 0 to 2): a vessel bobbing on animated water that the
// object group falls into. Above the surface the water reflects and refracts the world; below
// it the same surface is seen from underneath with total internal reflection. Also the
// three-part object group with its lamps, which scenes 2 and 3 use as well.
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

// ---- the object group -----------------------------------------------------------------------

// Part A: mesh 5, programs 16/17, texture set 4; part B: mesh 6, program 18, no shadow; part C:
// mesh 7, program 20, no shadow, texture set 5 with its emissive texture.
ObjectGroup& initObjectGroup(ObjectGroup& group, const ProgramSet& programs);

// The group's three lamps in its own frame (A forward under the hull, B and C at the sides).
RigidTransform objectGroupLamp(int32_t lamp);
constexpr float kLampConeA = 0.87266463f;
constexpr float kLampConeSide = 1.0471976f;

// ---- media and shared helpers ---------------------------------------------------------------

// Clear colour for a medium seen to the far plane: 0.5 x colour^(density x far + 1).
Vec3 fogClearColour(const FogParams& fog, float farPlane);

// The camera seen through a vertically scaled world: view x scale(1, sy, 1); world, position
// and view-projection follow. sy = -1 mirrors in the plane y = 0.
CameraMatrices scaledCamera(const CameraMatrices& camera, float sy);
// The plane y = 0 in the camera's view space as "_g" (kept where dot(v, g.xyz) - g.w >= 0),
// keeping the side sign x y >= 0 of the unscaled world.
Vec4 waterClipPlane(const CameraMatrices& camera, float sign);

// ---- scene 1 --------------------------------------------------------------------------------

constexpr int32_t kSurfaceParticleCapacity = 131072;
constexpr float kSurfaceFarPlane = 1000.0f;
constexpr float kSurfaceRefractionAbove = 0.429184556f;
constexpr float kSurfaceRefractionBelow = 2.33f;
constexpr int32_t kSurfaceParticlesEnd = 30000;  // particles are drawn before this scene time
constexpr int32_t kSurfaceWavesSwitch = 5650;    // the calmer waves from here
constexpr Vec3 kSurfaceWaterCentre = {9.9f, 0.0f, 16.5f};

// The two media: air (no fog) and water, whose density steps up at 29952 ms.
struct SurfaceMedia {
    FogParams above;
    FogParams below;
};
SurfaceMedia surfaceMedia(int32_t t);

// y <= 0 is below the water.
inline bool cameraAboveWater(const CameraState& camera) { return camera.position.y > 0.0f; }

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
};

void initSurfaceScene(SurfaceScene& scene);
