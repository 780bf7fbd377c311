// Scene 2, the descent (shot 3): from a fixed camera the object group sinks through open
// water, its forward lamp cutting a narrow cone through drifting motes, under a wide caustic
// light from above.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "core/track.h"
#include "gpu/draw.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"

constexpr int32_t kDescentParticleCapacity = 262144;
constexpr float kDescentFarPlane = 1000.0f;
constexpr Vec3 kDescentMoteCentre = {-74.0f, -90.0f, -50.0f};
constexpr Vec3 kDescentMoteExtent = {16.0f, 16.0f, 32.0f};

struct DescentScene : Scene {
    Track<float> depthRamp = {};  // 0 at 0 ms to -100 at 60000 ms, held after
    RigidTransform groupPlacement = {};
    ObjectGroup group = {};
    ParticleSystem particles;

    ~DescentScene() override { trackDestroy(depthRamp); }
    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
    void advanceSceneParticles(int32_t sceneTime) override;
};

void initDescentScene(DescentScene& scene);

// Where the group stands at scene time t: (0, depth, 8), turned by pi about y.
RigidTransform descentGroupPlacement(const DescentScene& scene, int32_t t);
// The fog of the open water: spline 11's colour, its fourth value squared as the density.
FogParams descentFog();
