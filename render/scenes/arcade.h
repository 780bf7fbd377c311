// Scene 3, the arcade: the object group travels beside a ruined arcade in two tiers, lit by its
// lamps and by one wide spot from high above; motes drift round the camera and their cloud moves
// once, at 20 s, from the upper to the lower part of the path.
#pragma once
#include <cstdint>

#include "gpu/camera.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"
#include "render/scenes/object_group.h"

struct ArcadeScene : Scene {

    RigidTransform groupPlacement = {};  // rewritten every frame
    ObjectGroup group = {};
    const MeshSlot* arcadeMesh = nullptr;
    SurfaceMaterial arcadeMaterial;
    ParticleSystem particles;

    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
    void advanceSceneParticles(int32_t sceneTime) override;
};

ArcadeScene& initArcadeScene(ArcadeScene& scene);

// ---- per-frame rules (no GPU) ---------------------------------------------------------------

// Medium of spline 14; the volumetric intensity of spline 15 jumps at 9216 ms.
FogParams arcadeFog(int32_t t);

// The mote cloud: upper part of the path until 20 s (strictly), lower part afterwards.
struct ArcadeMotes {
    Vec3 centre;
    float opacity;
    float radius;  // larger when the cloud lies far ahead of the camera along z
};
ArcadeMotes arcadeMotes(int32_t t, float cameraZ);

// Group placement from spline 18 (linear; yaw in radians).
RigidTransform arcadeGroupPlacement(int32_t t);

// The spot from above (spline 16) and the group's lamps (spline 17) at their travelling
// placements.
LightSet& setArcadeLights(LightSet& lights, int32_t t, const RigidTransform& groupPlacement);
