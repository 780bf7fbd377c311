// The camera and light records that the standard uniform sets read. The frame driver fills the
// camera records each frame and the scenes the lights; the GPU layer only reads them.
#pragma once
#include <cstdint>

#include "core/math.h"

// The show's camera: eight floats.
struct CameraState {
    Vec3 position;
    Quat rotation;
    float fovY;  // vertical field of view, radians
};

struct CameraMatrices {
    Mat4 view;            // world to camera
    Mat4 world;           // camera to world; its translation column is the camera position
    Mat4 projection;      // OpenGL clip conventions
    Mat4 viewProjection;  // projection x view
};

inline Vec3 cameraPosition(const CameraMatrices& camera) {
    return {camera.world.m[12], camera.world.m[13], camera.world.m[14]};
}

constexpr int kLightCount = 5;

// The light's cookie, the pattern it casts within its cone (the shaders' "_F[i]").
enum class LightKind : int32_t {
    Spot,     // a disc with a soft edge
    Lamp,     // a bright disc, brightest at its rim, in a dim halo
    Caustic,  // the moving caustic pattern of light through water
};

// One light slot. Looks along its local -z like a camera.
struct Light {
    RigidTransform placement;
    Vec3 colour;      // after normalisation; (0, 0, 0) means the slot is off
    float coneAngle;  // full cone angle, radians; >= pi casts no shadow
    LightKind kind;
};
static_assert(sizeof(Light) == 48);

inline bool lightIsOn(const Light& light) {
    return light.colour.x != 0.0f || light.colour.y != 0.0f || light.colour.z != 0.0f;
}
