// The five light slots: set-up with the cone normalisation, the light cameras, and the variance
// shadow maps rendered from the draw queue and blurred in place.
#pragma once
#include <cstdint>

#include "gpu/camera.h"
#include "render/post.h"
#include "render/queue.h"

// Shared by every scene: one size, one scratch texture for the five blurs.
struct ShadowMaps {
    int32_t size;
    TextureHandle blurTemp;              // RG32F scratch
    TextureHandle moments[kLightCount];  // RG32F (depth, depth^2)
    TextureHandle depth[kLightCount];
    FramebufferHandle framebuffer[kLightCount];  // moments as colour, depth as depth
    BlurChain blur[kLightCount];       // over (moments, blurTemp)
};

ShadowMaps& initShadowMaps(ShadowMaps& maps, GpuDevice* device, int32_t size,
                           const ProgramSet& programs, const GpuMesh& quad);

// Copies the five lights in; a light that is on gets colour x 2 / (1 - cos(cone / 2)), so its
// power does not depend on the width of its cone.
LightSet& setLights(LightSet& lightSet, const RigidTransform placements[kLightCount],
                    const Vec3 colours[kLightCount], const float coneAngles[kLightCount],
                    const LightKind kinds[kLightCount]);

// The light's view: its placement as a camera with the cone as field of view, aspect 1.
CameraMatrices lightCamera(const Light& light, float nearPlane, float farPlane);

// True when the light draws a shadow map: it is on and narrower than a half space.
bool lightCastsShadow(const Light& light);

// Light cameras for every slot; every map cleared to (1, 1) (fully lit); for the lights that
// cast shadows the queue's shadow pass, then blurIterations of the map in place.
void renderShadowMaps(ShadowMaps& maps, DrawQueue* queue, int32_t timeMs, LightSet& lightSet,
                      const float nearPlanes[kLightCount], const float farPlanes[kLightCount],
                      int32_t blurIterationCount);
