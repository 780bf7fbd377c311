// Scene 5, the city (shots 12 to 16, 26 and 28): the sunken city on its terrain, crossed by the
// object group with its lamps until 200 s of scene time. In the late visits the lamps are gone,
// the camera shakes, the motes sink and the posts of the central block glow.
#pragma once
#include <cstdint>

#include "gpu/camera.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"
#include "render/scenes/city_set.h"

constexpr int32_t kCityParticleCapacity = 262144;
constexpr int32_t kCityLateTime = 200000;   // from here (inclusive) the late visits
constexpr int32_t kCityGlowShift = 190000;  // the colour pass's shader time is t minus this
constexpr float kCityFarPlane = 1000.0f;

struct CityScene : Scene {

    ParticleSystem particles;
    const MeshSlot* terrainMesh = nullptr;     // terrain 1500 x 1500, sign +1
    const MeshSlot* terrainLowMesh = nullptr;  // looked up, not drawn
    SurfaceMaterial terrainMaterial;
    CitySet city = {};
    ObjectGroup group = {};

    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
    void advanceSceneParticles(int32_t sceneTime) override;
};

CityScene& initCityScene(CityScene& scene);
// The part of the initialiser that makes no GPU object: terrain, the city, the object group.
CityScene& initCityContent(CityScene& scene, const ProgramSet& programs);

// ---- per-frame rules (no GPU) ---------------------------------------------------------------

inline bool cityLate(int32_t t) { return t >= kCityLateTime; }

// Spline 23: colour and density, volumetric intensity 0.05, phase 0.8.
FogParams cityMedia(int32_t t);

// The group's placement from spline 28 (yaw in degrees).
RigidTransform cityGroupPlacement(int32_t t);

// The group's three lamps (spline 26) at their places on the group, the wide spot (spline 24)
// and the narrow spot from above (spline 25).
LightSet& setCityLights(LightSet& lights, int32_t t, const RigidTransform& group);

// The frame camera, shaken from 200 s on.
CameraState cityCamera(const CameraState& camera, int32_t t);

// Step 5 of the frame: terrain, the city, and the group until 200 s.
void queueCityScene(CityScene& scene, int32_t t, const RigidTransform& group);

// The motes: emitter on spline 27, rising slowly, sinking in the late visits.
void prepareCityMotes(ParticleSystem& system, int32_t t, const void* context);
