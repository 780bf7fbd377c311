// Holds the slot of a scene whose class has not landed yet: clears the main target to black and
// draws nothing else, so the show, the offline renderer and the end-to-end tests keep running.
#pragma once
#include "gpu/device.h"
#include "render/scene.h"

struct StandInScene : Scene {
    GpuDevice* device = nullptr;
    void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target) override;
};
