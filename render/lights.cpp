/*
 * Fills the light slots and renders a shadow map for those that need one. setLights comes first,
 * because renderShadowMaps builds each light camera from the placement and cone stored there, then
 * writes the camera back into the same set. Lights are handled one at a time, from clear to blur.
 */
#include "render/lights.h"

#include <cmath>

#include "gpu/texture.h"
#include "render/frame.h"

ShadowMaps& initShadowMaps(ShadowMaps& maps, GpuDevice* device, int32_t size,
                           const ProgramSet& programs, const GpuMesh& quad) {
    maps.size = size;
    maps.blurTemp = createShadowMapTexture(device, size, kFormatRg32f);
    for (int i = 0; i < kLightCount; ++i) {
        maps.moments[i] = createShadowMapTexture(device, size, kFormatRg32f);
        maps.depth[i] = createShadowMapTexture(device, size, kFormatDepth);
        const TextureHandle textures[2] = {maps.moments[i], maps.depth[i]};
        maps.framebuffer[i] = createFramebuffer(device, textures, 2);
        // The chains can share blurTemp because one light's blur is issued before the next light's
        // begins.
        initBlurChain(maps.blur[i], device, size, size, quad, program(programs, ProgramId::Blur),
                      maps.moments[i], maps.blurTemp, kFormatRg32f);
    }
    return maps;
}

LightSet& setLights(LightSet& lightSet, const RigidTransform placements[kLightCount],
                    const Vec3 colours[kLightCount], const float coneAngles[kLightCount],
                    const LightKind kinds[kLightCount]) {
    for (int i = 0; i < kLightCount; ++i) {
        Light& light = lightSet.lights[i];
        light.placement = placements[i];
        light.colour = colours[i];
        light.coneAngle = coneAngles[i];
        light.kind = kinds[i];
        // The colour was copied afresh above, so repeated calls do not compound the factor. A full
        // sphere (cone 2 pi) gets 1, a half space 2 and a 90 degree cone about 6.83. A light that
        // is on needs a cone above 0, or the divisor is zero.
        if (lightIsOn(light))
            light.colour = light.colour * (2.0f / (1.0f - cosine(light.coneAngle * 0.5f)));
    }
    return lightSet;
}

CameraMatrices lightCamera(const Light& light, float nearPlane, float farPlane) {
    const CameraState camera = {light.placement.translation, light.placement.rotation,
                                light.coneAngle};
    return buildCameraMatrices(camera, 1.0f, nearPlane, farPlane);
}

// A perspective view cannot span pi or more, so lights that wide keep a cleared map.
bool lightCastsShadow(const Light& light) { return lightIsOn(light) && kPi > light.coneAngle; }

void renderShadowMaps(ShadowMaps& maps, DrawQueue* queue, int32_t timeMs, LightSet& lightSet,
                      const float nearPlanes[kLightCount], const float farPlanes[kLightCount],
                      int32_t blurIterationCount) {
    // The moments programs read no fog; the pass gets a clear medium.
    const FogParams noFog = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f};
    const RenderState shadowState = {0, GL_LESS, true, false};
    for (int i = 0; i < kLightCount; ++i) {
        const Light& light = lightSet.lights[i];
        lightSet.lightCameras[i] = lightCamera(light, nearPlanes[i], farPlanes[i]);
        const RenderTarget target = {maps.framebuffer[i], 0, 0, maps.size, maps.size};
        // Cleared before the test below, so a light that has gone off or widened leaves no old
        // shadows in its map.
        clearTarget(queue->device, target, 1.0f, 1.0f, 0.0f);
        if (!lightCastsShadow(light)) continue;
        queueDraw(queue, timeMs, target, shadowState, lightSet.lightCameras[i], nullptr, lightSet,
                  noFog, true);
        blurIterations(maps.blur[i], maps.moments[i], blurIterationCount, blurIterationCount);
    }
}
