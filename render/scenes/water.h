// What the two water scenes (the surface and the rising city) share: the camera seen through a
// vertically scaled world, the clip plane of the water, the vertical scales of the refraction
// pass, and the media above and below the water.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gpu/camera.h"
#include "mesh/spline.h"
#include "render/queue.h"

// The refraction pass scales the world vertically: by 1 / 2.33 seen from above the water, by
// 2.33 from below (an approximation of the view through the surface).
constexpr float kRefractionAbove = 0.42918456f;
constexpr float kRefractionBelow = 2.33f;

// y <= 0 is below the water.
inline bool cameraAboveWater(const CameraState& camera) { return camera.position.y > 0.0f; }

// The camera seen through a vertically scaled world: view x scale(1, sy, 1); world, position
// and view-projection follow. sy = -1 mirrors in the plane y = 0.
CameraMatrices scaledCamera(const CameraMatrices& camera, float sy);
// The plane y = 0 in the camera's view space as "_g" (kept where dot(v, g.xyz) - g.w >= 0),
// keeping the side sign x y >= 0 of the unscaled world.
Vec4 waterClipPlane(const CameraMatrices& camera, float sign);

// The air above: the colour of airSpline's first key, no fog, the given volumetric intensity.
// The water below at t: waterSpline's colour, the square of its fourth value as the density,
// volumetric intensity 0.006 and phase 0.8.
struct WaterMedia {
    FogParams above;
    FogParams below;
};
WaterMedia waterMedia(SplineId airSpline, SplineId waterSpline, float airVolumetric, int32_t t);
