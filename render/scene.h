// The abstract scene: each of the seven scene classes derives from it and renders the complete
// 3D image of one frame into the target.
#pragma once
#include <cstdint>

#include "gpu/camera.h"
#include "gpu/texture.h"

struct Scene {
    virtual ~Scene() = default;
    // Not meant to be called on the base: ends the process with exit code -1.
    virtual void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target);
};
