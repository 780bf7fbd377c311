// A scene for testing the pipeline before the show's scenes exist: a floor, a pole, a column,
// a pedestal, the vessel's hull, a plant ring and the three-part object group, with the show's
// programs and texture sets, under a spot light from above and a flashlight from the side, in
// an absorbing medium, with shadows and volumetric light.
#pragma once
#include "render/lights.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"

struct TestScene : Scene {
    SurfaceMaterial floor, pole, column, pedestal, hull, plants;
    ObjectGroup group = {};
    bool spotOn = true;      // light 0
    bool sideOn = true;      // light 1
    float spotCone = 0.8f;   // full angle of light 0
    bool spotUp = false;     // light 0 turned to point up, away from everything
    float density = 0.004f;  // of the medium
    float volumetricIntensity = 0.01f;
    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
};

// After shareSceneResources, as the show's scenes.
void initTestScene(TestScene& scene);

// A rotation whose local -z points along dir (no roll).
Quat lookAlong(Vec3 dir);
// The camera the scene tests look through.
CameraState testCamera();
