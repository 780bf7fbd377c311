// Scene 7, the rising city (shots 29 to 33): the city of scene 5 and a terrain climb out of an
// open sea between 30 s and 90 s of scene time. The sea is drawn like the water of scene 1,
// with reflection and refraction passes and a lighting set of its own for the underwater side;
// water left on the city is shown by small transparent pools, a pedestal rises in the centre, a
// platform rides with the city and winged flyers circle in the sky.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "gpu/camera.h"
#include "render/lights.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"
#include "render/scenes/city_set.h"
#include "render/scenes/water.h"

constexpr int32_t kRisingPoolCapacity = 64;  // triples (x, z, size)
constexpr int32_t kRisingFlyersFew = 1;
constexpr int32_t kRisingFlyersMany = 16;
constexpr int32_t kRisingFlockTime = 100000;   // sixteen flyers from here
constexpr int32_t kRisingWaterShift = 7500;    // the sea's and pools' shader time is t minus this
constexpr float kRisingFarPlane = 1000.0f;
constexpr float kRisingSeaStep = 128.0f;       // the sea follows the camera in these steps

struct RisingCityScene : Scene {
    BlurChain blurA = {};  // over spare colour A
    BlurChain blurB = {};  // over spare colour B
    Material sky;
    UniformList waterUniforms = {};
    Array<float> poolMarks = {};  // up to 64 triples (x, z, size)
    const MeshSlot* waterMesh = nullptr;  // the ground disc of radius 512
    Material waterMaterial;
    const MeshSlot* poolMesh = nullptr;   // flat disc of radius 8
    TextureHandle poolTexture = kNoTexture;  // texture set 6, first texture
    CitySet city = {};
    const MeshSlot* vesselsMesh = nullptr;
    const MeshSlot* terrainMesh = nullptr;   // terrain 1500 x 1500, sign -1
    const MeshSlot* pedestalMesh = nullptr;
    const MeshSlot* flyerMesh = nullptr;
    const MeshSlot* platformMesh = nullptr;
    SurfaceMaterial terrainMaterial;
    SurfaceMaterial poolMaterial;
    SurfaceMaterial stoneMaterial;
    SurfaceMaterial flyerMaterial;

    // Of the last frame, for whoever looks.
    bool above = false;

    ~RisingCityScene() override {
        arrayRelease(waterUniforms);
        arrayRelease(poolMarks);
    }
    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
};

RisingCityScene& initRisingCityScene(RisingCityScene& scene);
// The part of the initialiser that makes no GPU object: pool list, meshes, materials, the city.
RisingCityScene& initRisingCityContent(RisingCityScene& scene, const ProgramSet& programs);

// ---- per-frame rules (no GPU) ---------------------------------------------------------------

// The level of the city and its terrain: -100 until 30 s, rising to 10 at 90 s.
float risingCityLevel(int32_t t);
// Water stands on the city while its level is below 2.
inline bool risingCityWet(float level) { return level < 2.0f; }
// The centre pedestal's level while the city is below 0: -80 at 0 s to -1.5 at 40 s.
float risingPedestalLevel(int32_t t);

// Appends n - 1 pools of the given size at lerp(p0, p1, i / (n - 1)), i = 0 .. n - 2 (p1 itself
// is left out); nothing when size is 0 or n < 2.
RisingCityScene& addPools(RisingCityScene& scene, Vec2 p0, Vec2 p1, float size, int32_t n);

// Fills the queue (terrain, city, pedestal while below 0, platform, flyers) and the pools.
void queueRisingCity(RisingCityScene& scene, int32_t t);

// Placements of the flyers at t: one circling a fixed centre until 100 s, sixteen from then on.
int32_t risingCityFlyers(int32_t t, RigidTransform placements[kRisingFlyersMany]);

// Model of the pool at array position k (0, 3, 6, ...): at (x, 0.4, z), turned by a hash of k,
// scaled by its size.
Mat4 risingPoolModel(int32_t k, float x, float z, float size);
// The sea under the camera: the disc moved in steps of 128, truncated towards zero.
Mat4 risingSeaModel(Vec3 cameraPosition);

// Clear air (spline 39's first key) and the water of spline 40.
WaterMedia risingCityMedia(int32_t t);

// The light slots of the scene, after the colour curves that drive them.
constexpr int32_t kRisingLightA = 0;
constexpr int32_t kRisingLightB = 1;
constexpr int32_t kRisingLightC = 2;
constexpr int32_t kRisingLightD = 3;
constexpr int32_t kRisingLightE = 4;

// The five lights of the frame (the camera's x and z move light E).
LightSet& setRisingCityLights(LightSet& lights, int32_t t, Vec3 cameraPosition);
// The set the underwater side is lit with: no ambient, light A a caustic.
LightSet underwaterLights(const LightSet& lights);
