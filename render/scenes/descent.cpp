/*
 * Renders one frame in which the group sinks along a depth ramp in front of the caller's camera,
 * lit by two lights. initDescentScene must have built the ramp and the particle system before
 * render uses them. The group's placement and the lamp colour are worked out once per frame and
 * feed both the light setup and the queue, which ties the beam to the meshes. The filled queue
 * serves the shadow maps first and the colour pass second; volumetric light and motes go over the
 * result.
 */
#include "render/scenes/descent.h"

#include "mesh/spline.h"
#include "render/frame.h"
#include "render/scenes/object_group.h"
#include "render/scenes/scene_helpers.h"

namespace {

void prepareMotes(ParticleSystem& system, int32_t, const void*) {
    setEmitter(system, kDescentMoteCentre, kDescentMoteExtent);
}

}  // namespace

void initDescentScene(DescentScene& s) {
    initParticles(s.particles, kDescentParticleCapacity, s.device, s.quad, *s.programs,
                  s.particleReplay);
    trackConstruct(s.depthRamp);
    trackBuildRamp(s.depthRamp, 0.0f, -100.0f);
    initObjectGroup(s.group, *s.programs);
}

// Reads just the first key, so the fog stays the same for the whole scene.
FogParams descentFog() {
    float key[4];
    readFirstKey(staticSpline(SplineId::DescentWater), key);
    return {{key[0], key[1], key[2]}, key[3] * key[3], 0.01f, 0.8f};
}

RigidTransform descentGroupPlacement(const DescentScene& s, int32_t t) {
    RigidTransform g = rigidFromTranslation({0.0f, trackEvaluate(s.depthRamp, t), 8.0f});
    return rotateAbout(g, kPi, 0.0f, 1.0f, 0.0f);
}

void DescentScene::advanceSceneParticles(int32_t t) {
    advanceParticles(particles, t, prepareMotes, nullptr);
}

void DescentScene::render(int32_t t, const CameraState* cameraState, const RenderTarget* targetIn) {
    const RenderTarget& target = *targetIn;

    // Media.
    fog = descentFog();

    // Particles: grey motes, half transparent.
    setAlbedoColour(particles.draw, {0.5f, 0.5f, 0.5f});
    setOpacity(particles.draw, 0.5f);
    particles.radius = 0.04f;
    particles.phaseG = 0.5f;
    advanceSceneParticles(t);

    // The group and its forward lamp.
    groupPlacement = descentGroupPlacement(*this, t);
    // Copied, because compose and rotateAbout change their first argument in place and
    // groupPlacement is needed again for the meshes.
    RigidTransform lamp = groupPlacement;
    // The offset is in the group's frame, which is turned by pi: the lamp sits at world z 8 - 3.15
    // = 4.85, not at 11.15.
    compose(lamp, rigidFromTranslation({0.0f, -1.48f, 3.15f}));
    // This pitch is 198 degrees, while GroupLamp::A has the same offset with 189, so the two
    // aren't interchangeable.
    rotateAbout(lamp, 3.4557521f, 1.0f, 0.0f, 0.0f);

    // Lights: the caustic from above and the narrow lamp; the other slots are off.
    lights.ambient = {0.0f, 0.0f, 0.0f};
    const RigidTransform off = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    const RigidTransform placements[kLightCount] = {
        {{0.0f, 50.0f, -50.0f}, quatFromAxisAngle(-kPi * 0.5f, 1.0f, 0.0f, 0.0f)}, lamp, off, off,
        off};
    const Vec3 lampColour = colourAt(SplineId::DescentLamps, t);
    const Vec3 colours[kLightCount] = {
        colourAt(SplineId::DescentCaustic, t), lampColour, {}, {}, {}};
    // 60 degrees for the caustic and 15 for the lamp.
    const float cones[kLightCount] = {1.0471976f, 0.2617994f, 0.0f, 0.0f, 0.0f};
    const LightKind kinds[kLightCount] = {LightKind::Caustic, LightKind::Lamp, LightKind::Spot,
                                          LightKind::Spot, LightKind::Spot};
    setLights(lights, placements, colours, cones, kinds);

    // Queue.
    queueReset(queue);
    drawObjectGroup(group, lampColour, queue, toMatrix(groupPlacement));

    // Shadows.
    const float nearPlanes[kLightCount] = {20.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    const float farPlanes[kLightCount] = {250.0f, 250.0f, 250.0f, 250.0f, 250.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nearPlanes, farPlanes, 1);

    // Camera.
    const float aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    const CameraMatrices camera = buildCameraMatrices(*cameraState, aspect, 1.0f, kDescentFarPlane);

    // Clear to the medium and draw the queue.
    const Vec3 clear = fogClearColour(fog, kDescentFarPlane);
    clearTarget(device, target, clear.x, clear.y, clear.z);
    queueDraw(queue, t, target, kStateOpaque, camera, nullptr, lights, fog, false);

    // Volumetric light.
    renderVolumetric(lights, *volumetric, t, target, mainDepth, camera, kDescentFarPlane, fog);

    // Motes.
    drawParticles(particles, t, target, camera, lights, fog);
}
