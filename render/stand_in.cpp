/*
 * Fills the target with black, ignoring scene time and camera.
 */
#include "render/stand_in.h"

#include "gpu/texture.h"

void StandInScene::render(int32_t, const CameraState*, const RenderTarget* target) {
    clearTarget(device, *target, 0.0f, 0.0f, 0.0f);
}
