// Small pieces every scene uses: curve values at a scene time, the clear colour of a medium,
// textured materials, the trembling camera, the spot-and-lamps light set-up of the scenes that follow the object group.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gpu/camera.h"
#include "gpu/program.h"
#include "mesh/spline.h"
#include "render/lights.h"
#include "render/loader.h"
#include "render/queue.h"

// Degrees to radians, as the scenes' curves give their turns.
constexpr float kDegrees = 0.017453292f;
// An unused light slot: no translation, zero rotation.
constexpr RigidTransform kLightOff = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};

inline float scalarAt(SplineId spline, int32_t t) {
    return evaluateScalar(staticSpline(spline), static_cast<float>(t));
}
inline Vec3 colourAt(SplineId spline, int32_t t) {
    return evaluateColour(staticSpline(spline), static_cast<float>(t));
}

// Clear colour for a medium seen to the far plane: 0.5 x colour^(density x far + 1).
Vec3 fogClearColour(const FogParams& fog, float farPlane);

// A material of a texture set drawn by the colour program and, in the shadow maps, by the
// shadow program (the form without one casts no shadow).
SurfaceMaterial texturedMaterial(const ProgramSet& programs, ProgramId colour, ProgramId shadow,
                                 TextureSetId set, float parallax = 0.0f);
SurfaceMaterial texturedMaterial(const ProgramSet& programs, ProgramId colour, TextureSetId set,
                                 float parallax = 0.0f);

// The camera turned by amplitude x the show's 1D noise of time about axis (not normalised),
// the tremor of an earthquake.
CameraState shakenCamera(const CameraState& camera, int32_t t, float amplitude, Vec3 axis);

// The slots setSpotAndGroupLamps fills: the spot, one slot off, then the group's three lamps.
constexpr int32_t kSpotLight = 0;
constexpr int32_t kUnusedLight = 1;
constexpr int32_t kFirstGroupLampLight = 2;

// The spot, the unused slot off and the object group's lamps travelling with it at
// groupPlacement; no ambient light.
LightSet& setSpotAndGroupLamps(LightSet& lights, const RigidTransform& spot, Vec3 spotColour,
                               float spotCone, Vec3 lampColour,
                               const RigidTransform& groupPlacement);
