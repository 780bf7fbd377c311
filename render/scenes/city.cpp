#include "render/scenes/city.h"

#include "gpu/texture.h"
#include "mesh/spline.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scenes/surface.h"
#include "texture/noise.h"

namespace {

constexpr float kDegrees = 0.017453292f;

RigidTransform composed(RigidTransform a, const RigidTransform& b) { return compose(a, b); }

Vec3 colourAt(int32_t spline, int32_t t) {
    return evaluateColour(staticSpline(spline), static_cast<float>(t));
}

}  // namespace

CityScene& initCityScene(CityScene& s) {
    const ProgramSet& programs = *s.programs;
    initParticles(s.particles, kCityParticleCapacity, s.device, s.quad, programs,
                  s.particleReplay);
    return initCityContent(s, programs);
}

CityScene& initCityContent(CityScene& s, const ProgramSet& programs) {
    s.terrainMesh = &meshSlot(26);
    s.terrainLowMesh = &meshSlot(12);
    SurfaceMaterial terrain;
    setTextureSet(terrain, 8);
    terrain.parallaxScale = 0.0125f;
    terrain.colourProgram = programs.programs[16];
    terrain.shadowProgram = programs.programs[17];
    s.terrainMaterial = terrain;
    initCitySet(s.city, programs);
    initObjectGroup(s.group, programs);
    return s;
}

// ---- per-frame rules ------------------------------------------------------------------------

FogParams cityMedia(int32_t t) {
    const Vec4 m = evaluateVec4(staticSpline(23), static_cast<float>(t));
    return {{m.x, m.y, m.z}, m.w * m.w, 0.05f, 0.8f};
}

RigidTransform cityGroupPlacement(int32_t t) {
    const Vec4 v = evaluateVec4(staticSpline(28), static_cast<float>(t));
    RigidTransform g = rigidFromTranslation({v.x, v.y, v.z});
    return rotateAbout(g, v.w * kDegrees, 0.0f, 1.0f, 0.0f);
}

LightSet& setCityLights(LightSet& lights, int32_t t, const RigidTransform& group) {
    RigidTransform wide = rigidFromAxisAngle(0.72256637f, 0.0f, 1.0f, 0.0f);
    rotateAbout(wide, -2.670354f, 1.0f, 0.0f, 0.0f);
    wide.translation = {480.0f, 100.0f, -300.0f};
    RigidTransform above = rigidFromAxisAngle(-kPi / 2.0f, 1.0f, 0.0f, 0.0f);
    above.translation = {350.0f, 150.0f, -50.0f};
    const RigidTransform placements[kLightCount] = {
        composed(group, objectGroupLamp(0)), composed(group, objectGroupLamp(1)),
        composed(group, objectGroupLamp(2)), wide, above};
    const Vec3 lamp = colourAt(26, t);
    const Vec3 colours[kLightCount] = {lamp, lamp, lamp, colourAt(24, t), colourAt(25, t)};
    const float cones[kLightCount] = {kLampConeA, kLampConeSide, kLampConeSide, 0.43633232f,
                                      0.15707964f};
    const int32_t kinds[kLightCount] = {1, 1, 1, 0, 0};
    lights.ambient = {0.0f, 0.0f, 0.0f};
    return setLights(lights, placements, colours, cones, kinds);
}

CameraState cityCamera(const CameraState& camera, int32_t t) {
    if (!cityLate(t)) return camera;
    RigidTransform placement = {camera.position, camera.rotation};
    const float angle = 0.0025f * noise1D(0.01f * static_cast<float>(t), 10000.0f);
    rotateAbout(placement, angle, 1.0f, 0.5f, 0.0f);
    CameraState shaken = camera;
    shaken.position = placement.translation;
    shaken.rotation = placement.rotation;
    return shaken;
}

void queueCityScene(CityScene& s, int32_t t, const RigidTransform& group) {
    queueReset(s.queue);
    queueAdd(s.queue, s.terrainMaterial, *s.terrainMesh, mat4Translation(-400.0f, -1.5f, -800.0f));
    queueCity(s.city, s.queue, rigidFromTranslation({350.0f, -1.5f, -50.0f}));
    if (!cityLate(t)) drawObjectGroup(s.group, colourAt(26, t), s.queue, toMatrix(group));
}

void prepareCityMotes(ParticleSystem& system, int32_t t, const void*) {
    setEmitter(system, evaluateVec3(staticSpline(27), static_cast<float>(t)), {50.0f, 16.0f, 50.0f});
    system.rise = cityLate(t) ? -0.05f : 0.001f;
}

// ---- render ---------------------------------------------------------------------------------

void CityScene::render(int32_t t, const CameraState* cameraState, const RenderTarget* targetIn) {
    const RenderTarget& target = *targetIn;

    // 1. Media.
    fog = cityMedia(t);

    // 2. Motes.
    setAlbedoColour(particles.draw, {0.5f, 0.5f, 0.5f});
    setOpacity(particles.draw, 0.125f);
    particles.radius = 0.125f;
    particles.phaseG = 0.0f;
    advanceParticles(particles, t, prepareCityMotes, nullptr);

    // 3-4. Group and lights.
    const RigidTransform group = cityGroupPlacement(t);
    setCityLights(lights, t, group);

    // 5. Queue.
    queueCityScene(*this, t, group);

    // 6. Shadows.
    const float nearPlanes[kLightCount] = {0.25f, 0.25f, 0.25f, 64.0f, 64.0f};
    const float farPlanes[kLightCount] = {50.0f, 50.0f, 50.0f, 512.0f, 512.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nearPlanes, farPlanes, 1);

    // 7. Camera.
    const float aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    const CameraMatrices camera =
        buildCameraMatrices(cityCamera(*cameraState, t), aspect, 1.0f, kCityFarPlane);

    // 8-9. Clear and colour pass; the shifted shader time lights the posts from 200 s on.
    const Vec3 clear = fogClearColour(fog, kCityFarPlane);
    clearTarget(device, target, clear.x, clear.y, clear.z);
    queueDraw(queue, t - kCityGlowShift, target, kStateOpaque, camera, nullptr, lights, fog, false);

    // 10-11. Volumetric light and motes.
    renderVolumetric(lights, *volumetric, t, target, mainDepth, camera, kCityFarPlane, fog);
    drawParticles(particles, t, target, camera, lights, fog);
}
