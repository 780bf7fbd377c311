/*
 * Turns fog settings, texture sets, camera states and lamp placements into the forms the scenes
 * hand to the renderer. Nothing here keeps state between calls: results are returned by value,
 * except that the lamp set-up overwrites the light set it is given and returns that same set.
 */
#include "render/scenes/scene_helpers.h"

#include "render/scenes/object_group.h"
#include "texture/noise.h"

Vec3 fogClearColour(const FogParams& fog, float farPlane) {
    // The exponent never drops below 1 for a density of zero or more. Without density the result
    // is half the fog colour; with density 0.002 and a far plane of 1000 the exponent is 3, so a
    // channel of 0.5 gives 0.125 x 0.5 = 0.0625.
    const float e = fog.density * farPlane + 1.0f;
    return power(fog.colour, e) * 0.5f;
}

SurfaceMaterial texturedMaterial(const ProgramSet& programs, ProgramId colour, ProgramId shadow,
                                 TextureSetId set, float parallax) {
    SurfaceMaterial m = texturedMaterial(programs, colour, set, parallax);
    m.shadowProgram = program(programs, shadow);
    return m;
}

SurfaceMaterial texturedMaterial(const ProgramSet& programs, ProgramId colour, TextureSetId set,
                                 float parallax) {
    SurfaceMaterial m;
    setTextureSet(m, set);
    m.parallaxScale = parallax;
    m.colourProgram = program(programs, colour);
    m.shadowProgram = kNoProgram;
    return m;
}

CameraState shakenCamera(const CameraState& camera, int32_t t, float amplitude, Vec3 axis) {
    RigidTransform placement = {camera.position, camera.rotation};
    // The noise coordinate moves by 1 for every 100 units of t, and the same t gives the same
    // tremor.
    const float angle = amplitude * noise1D(0.01f * static_cast<float>(t), 10000.0f);
    rotateAbout(placement, angle, axis.x, axis.y, axis.z);
    CameraState shaken = camera;
    shaken.position = placement.translation;
    shaken.rotation = placement.rotation;
    return shaken;
}

LightSet& setSpotAndGroupLamps(LightSet& lights, const RigidTransform& spot, Vec3 spotColour,
                               float spotCone, Vec3 lampColour,
                               const RigidTransform& groupPlacement) {
    RigidTransform lamps[kGroupLampCount];
    RigidTransform placements[kLightCount] = {};
    placements[kSpotLight] = spot;
    placements[kUnusedLight] = kLightOff;
    for (int32_t i = 0; i < kGroupLampCount; ++i)
        placements[kFirstGroupLampLight + i] = lamps[i] = objectGroupLamp(i);
    const Vec3 colours[kLightCount] = {
        spotColour, {0.0f, 0.0f, 0.0f}, lampColour, lampColour, lampColour};
    const float cones[kLightCount] = {spotCone, 0.0f, kLampConeA, kLampConeSide, kLampConeSide};
    const LightKind kinds[kLightCount] = {LightKind::Spot, LightKind::Spot, LightKind::Lamp,
                                          LightKind::Lamp, LightKind::Lamp};
    lights.ambient = {0.0f, 0.0f, 0.0f};
    setLights(lights, placements, colours, cones, kinds);
    // The lamps travel with the group.
    for (int32_t i = 0; i < kGroupLampCount; ++i) {
        // compose changes its first argument, so each lamp starts from a fresh copy; a shared one
        // would pile up the offsets of the earlier lamps.
        RigidTransform placed = groupPlacement;
        lights.lights[kFirstGroupLampLight + i].placement = compose(placed, lamps[i]);
    }
    return lights;
}
