/*
 * Builds one frame of the arcade scene from its scene time. Small functions of t, one of them also
 * of the camera's z, give the medium, the motes and the group's placement; render applies them,
 * then fills the queue and draws it. The queue must be complete before the shadow maps, and those
 * before the colour pass, the volumetric light and the motes. initArcadeScene has to run first,
 * with the shared resources already in place.
 */
#include "render/scenes/arcade.h"

#include "mesh/spline.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scenes/scene_helpers.h"

namespace {

constexpr float kFar = 600.0f;
constexpr Vec3 kMoteExtent = {25.0f, 20.0f, 20.0f};

// Only the centre is used here; the camera z of 0 affects just the radius, which render sets
// itself.
void prepareMotes(ParticleSystem& system, int32_t t, const void*) {
    setEmitter(system, arcadeMotes(t, 0.0f).centre, kMoteExtent);
}

}  // namespace

ArcadeScene& initArcadeScene(ArcadeScene& s) {
    const ProgramSet& p = *s.programs;
    initParticles(s.particles, 262144, s.device, s.quad, p, s.particleReplay);
    s.arcadeMesh = &meshSlot(MeshId::Arcade);
    s.arcadeMaterial = SurfaceMaterial();
    setTextureSet(s.arcadeMaterial, TextureSetId::Bricks);
    s.arcadeMaterial.parallaxScale = 0.025f;
    s.arcadeMaterial.colourProgram = program(p, ProgramId::LitTextured);
    s.arcadeMaterial.shadowProgram = program(p, ProgramId::Moments);
    initObjectGroup(s.group, p);
    return s;
}

// ---- per-frame rules ------------------------------------------------------------------------

FogParams arcadeFog(int32_t t) {
    float key[4];
    // Colour and density stay at the first key for the whole scene; only the volumetric intensity
    // follows t. The density is the key squared: 0.2 would give 0.04.
    readFirstKey(staticSpline(SplineId::ArcadeWater), key);
    return {
        {key[0], key[1], key[2]}, key[3] * key[3], scalarAt(SplineId::ArcadeVolumetric, t), 0.8f};
}

ArcadeMotes arcadeMotes(int32_t t, float cameraZ) {
    const bool late = t > 20000;
    ArcadeMotes m;
    m.centre = late ? Vec3{-15.0f, -20.0f, 25.0f} : Vec3{-15.0f, 15.0f, -15.0f};
    m.opacity = late ? 0.25f : 0.035f;
    // With the early centre at z -15, a camera at z -48 is 33 away and gets 0.21; at -47 the
    // distance is exactly 32 and the radius stays 0.1.
    m.radius = m.centre.z - cameraZ > 32.0f ? 0.21f : 0.1f;
    return m;
}

RigidTransform arcadeGroupPlacement(int32_t t) {
    const Vec4 v = evaluateVec4(staticSpline(SplineId::ArcadeGroupPath), static_cast<float>(t));
    RigidTransform p = rigidFromTranslation({v.x, v.y, v.z});
    return rotateAbout(p, v.w, 0.0f, 1.0f, 0.0f);
}

LightSet& setArcadeLights(LightSet& lights, int32_t t, const RigidTransform& groupPlacement) {
    RigidTransform spot = rigidFromTranslation({-50.0f, 160.0f, 0.0f});
    rotateAbout(spot, -0.5f * kPi, 1.0f, 0.0f, 0.0f);  // straight down
    return setSpotAndGroupLamps(lights, spot, colourAt(SplineId::ArcadeSpot, t), 1.3962634f,
                                colourAt(SplineId::ArcadeLamps, t), groupPlacement);
}

// ---- render ---------------------------------------------------------------------------------

void ArcadeScene::advanceSceneParticles(int32_t t) {
    advanceParticles(particles, t, prepareMotes, nullptr);
}

void ArcadeScene::render(int32_t t, const CameraState* camera, const RenderTarget* target) {
    // Medium.
    fog = arcadeFog(t);

    // Motes.
    const ArcadeMotes motes = arcadeMotes(t, camera->position.z);
    setAlbedoColour(particles.draw, {0.5f, 0.5f, 0.5f});
    setOpacity(particles.draw, motes.opacity);
    particles.radius = motes.radius;
    particles.phaseG = 0.25f;
    advanceSceneParticles(t);

    // Group and lights.
    groupPlacement = arcadeGroupPlacement(t);
    // Lights and the queued group take the same placement, so the lamps stay on the model as it
    // travels.
    setArcadeLights(lights, t, groupPlacement);

    // Queue.
    queueReset(queue);
    queueAdd(queue, arcadeMaterial, *arcadeMesh, mat4Identity());
    drawObjectGroup(group, colourAt(SplineId::ArcadeLamps, t), queue, toMatrix(groupPlacement));

    // Shadows.
    const float nears[kLightCount] = {20.0f, 20.0f, 0.25f, 0.25f, 0.25f};
    const float fars[kLightCount] = {250.0f, 250.0f, 50.0f, 50.0f, 50.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nears, fars, 1);

    // Camera, clear, colour pass, volumetric light, motes.
    const float aspect = static_cast<float>(target->width) / static_cast<float>(target->height);
    const CameraMatrices view = buildCameraMatrices(*camera, aspect, 1.0f, kFar);
    // Clearing to the fog colour at the far plane lets empty pixels match geometry that fades out
    // there.
    const Vec3 clear = fogClearColour(fog, kFar);
    clearTarget(device, *target, clear.x, clear.y, clear.z);
    queueDraw(queue, t, *target, kStateOpaque, view, nullptr, lights, fog, false);
    renderVolumetric(lights, *volumetric, t, *target, mainDepth, view, kFar, fog);
    drawParticles(particles, t, *target, view, lights, fog);
}
