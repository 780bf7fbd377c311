/*
 * Draws the city for a scene time that covers both early and late visits. cityLate is the one
 * switch between them: it drops the object group from the queue, shakes the camera and turns the
 * motes from rising to sinking. render computes medium, motes, group placement and lights, lets
 * queueCityScene fill the queue, then runs the shadow maps, the colour pass, the volumetric light
 * and the motes in that order.
 */
#include "render/scenes/city.h"

#include "gpu/texture.h"
#include "mesh/spline.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scenes/object_group.h"
#include "render/scenes/scene_helpers.h"
#include "texture/noise.h"

namespace {

// a is a copy, so the group placement can be reused for each of the three lamps whatever compose
// does to its first argument.
RigidTransform composed(RigidTransform a, const RigidTransform& b) { return compose(a, b); }

}  // namespace

CityScene& initCityScene(CityScene& s) {
    const ProgramSet& programs = *s.programs;
    initParticles(s.particles, kCityParticleCapacity, s.device, s.quad, programs,
                  s.particleReplay);
    return initCityContent(s, programs);
}

// Takes the programs as an argument instead of reading s.programs, so it does not itself need the
// device or the other shared resources in the scene.
CityScene& initCityContent(CityScene& s, const ProgramSet& programs) {
    s.terrainMesh = &meshSlot(MeshId::TerrainBasinHigh);
    s.terrainLowMesh = &meshSlot(MeshId::TerrainBasinLow);
    SurfaceMaterial terrain;
    setTextureSet(terrain, TextureSetId::Terrain);
    terrain.parallaxScale = 0.0125f;
    terrain.colourProgram = program(programs, ProgramId::LitTextured);
    terrain.shadowProgram = program(programs, ProgramId::Moments);
    s.terrainMaterial = terrain;
    initCitySet(s.city, programs);
    initObjectGroup(s.group, programs);
    return s;
}

// ---- per-frame rules ------------------------------------------------------------------------

FogParams cityMedia(int32_t t) {
    // The medium is interpolated over time; its density is w squared, so 0.1 gives 0.01.
    const Vec4 m = evaluateVec4(staticSpline(SplineId::CityWater), static_cast<float>(t));
    return {{m.x, m.y, m.z}, m.w * m.w, 0.05f, 0.8f};
}

RigidTransform cityGroupPlacement(int32_t t) {
    const Vec4 v = evaluateVec4(staticSpline(SplineId::CityGroupPath), static_cast<float>(t));
    RigidTransform g = rigidFromTranslation({v.x, v.y, v.z});
    // The spline holds this yaw in degrees, while the arcade's path holds radians and is used
    // unconverted.
    return rotateAbout(g, v.w * kDegrees, 0.0f, 1.0f, 0.0f);
}

LightSet& setCityLights(LightSet& lights, int32_t t, const RigidTransform& group) {
    RigidTransform wide = rigidFromAxisAngle(0.72256637f, 0.0f, 1.0f, 0.0f);
    rotateAbout(wide, -2.670354f, 1.0f, 0.0f, 0.0f);
    // Assigned after the turns, so the position is final whatever the rotations did to the
    // translation.
    wide.translation = {480.0f, 100.0f, -300.0f};
    RigidTransform above = rigidFromAxisAngle(-kPi / 2.0f, 1.0f, 0.0f, 0.0f);
    // Shares x and z with the city's origin in queueCityScene, so it looks straight down on that
    // point; move the two together.
    above.translation = {350.0f, 150.0f, -50.0f};
    // Slot order is lamps A, B, C, wide, above. The colours, cones and kinds here and the near and
    // far planes in render are parallel to it and must change with it.
    const RigidTransform placements[kLightCount] = {
        composed(group, objectGroupLamp(GroupLamp::A)),
        composed(group, objectGroupLamp(GroupLamp::B)),
        composed(group, objectGroupLamp(GroupLamp::C)), wide, above};
    const Vec3 lamp = colourAt(SplineId::CityLamps, t);
    const Vec3 colours[kLightCount] = {lamp, lamp, lamp, colourAt(SplineId::CityWideSpot, t),
                                       colourAt(SplineId::CityNarrowSpot, t)};
    const float cones[kLightCount] = {kLampConeA, kLampConeSide, kLampConeSide, 0.43633232f,
                                      0.15707964f};
    const LightKind kinds[kLightCount] = {LightKind::Lamp, LightKind::Lamp, LightKind::Lamp,
                                          LightKind::Spot, LightKind::Spot};
    lights.ambient = {0.0f, 0.0f, 0.0f};
    return setLights(lights, placements, colours, cones, kinds);
}

CameraState cityCamera(const CameraState& camera, int32_t t) {
    return cityLate(t) ? shakenCamera(camera, t, 0.0025f, {1.0f, 0.5f, 0.0f}) : camera;
}

void queueCityScene(CityScene& s, int32_t t, const RigidTransform& group) {
    queueReset(s.queue);
    queueAdd(s.queue, s.terrainMaterial, *s.terrainMesh, mat4Translation(-400.0f, -1.5f, -800.0f));
    queueCity(s.city, s.queue, rigidFromTranslation({350.0f, -1.5f, -50.0f}));
    if (!cityLate(t))
        drawObjectGroup(s.group, colourAt(SplineId::CityLamps, t), s.queue, toMatrix(group));
}

void prepareCityMotes(ParticleSystem& system, int32_t t, const void*) {
    setEmitter(system, evaluateVec3(staticSpline(SplineId::CityMotes), static_cast<float>(t)),
               {50.0f, 16.0f, 50.0f});
    system.rise = cityLate(t) ? -0.05f : 0.001f;
}

// ---- render ---------------------------------------------------------------------------------

void CityScene::advanceSceneParticles(int32_t t) {
    advanceParticles(particles, t, prepareCityMotes, nullptr);
}

void CityScene::render(int32_t t, const CameraState* cameraState, const RenderTarget* targetIn) {
    const RenderTarget& target = *targetIn;

    // Media.
    fog = cityMedia(t);

    // Motes.
    setAlbedoColour(particles.draw, {0.5f, 0.5f, 0.5f});
    setOpacity(particles.draw, 0.125f);
    particles.radius = 0.125f;
    particles.phaseG = 0.0f;
    advanceSceneParticles(t);

    // Group and lights.
    const RigidTransform group = cityGroupPlacement(t);
    setCityLights(lights, t, group);

    // Queue.
    queueCityScene(*this, t, group);

    // Shadows.
    const float nearPlanes[kLightCount] = {0.25f, 0.25f, 0.25f, 64.0f, 64.0f};
    // The city's origin is about 300 from the wide spot, well inside its range of 64 to 512.
    const float farPlanes[kLightCount] = {50.0f, 50.0f, 50.0f, 512.0f, 512.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nearPlanes, farPlanes, 1);

    // Camera.
    const float aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    const CameraMatrices camera =
        buildCameraMatrices(cityCamera(*cameraState, t), aspect, 1.0f, kCityFarPlane);

    // Clear and colour pass; the shifted shader time lights the posts from 200 s on.
    const Vec3 clear = fogClearColour(fog, kCityFarPlane);
    clearTarget(device, target, clear.x, clear.y, clear.z);
    // Only the colour pass gets the shifted time: t = 200000 becomes 10000, and anything before
    // 190000 is negative. Shadows, volumetric light and motes keep the real t.
    queueDraw(queue, t - kCityGlowShift, target, kStateOpaque, camera, nullptr, lights, fog, false);

    // Volumetric light and motes.
    renderVolumetric(lights, *volumetric, t, target, mainDepth, camera, kCityFarPlane, fog);
    drawParticles(particles, t, target, camera, lights, fog);
}
