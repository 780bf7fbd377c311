#include "render/scenes/scene_helpers.h"

#include "render/scenes/object_group.h"
#include "texture/noise.h"

Vec3 fogClearColour(const FogParams& fog, float farPlane) {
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
    m.shadowProgram = -1;
    return m;
}

CameraState shakenCamera(const CameraState& camera, int32_t t, float amplitude, Vec3 axis) {
    RigidTransform placement = {camera.position, camera.rotation};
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
    const RigidTransform lamps[3] = {objectGroupLamp(0), objectGroupLamp(1), objectGroupLamp(2)};
    const RigidTransform placements[kLightCount] = {spot, kLightOff, lamps[0], lamps[1], lamps[2]};
    const Vec3 colours[kLightCount] = {
        spotColour, {0.0f, 0.0f, 0.0f}, lampColour, lampColour, lampColour};
    const float cones[kLightCount] = {spotCone, 0.0f, kLampConeA, kLampConeSide, kLampConeSide};
    const int32_t kinds[kLightCount] = {0, 0, 1, 1, 1};
    lights.ambient = {0.0f, 0.0f, 0.0f};
    setLights(lights, placements, colours, cones, kinds);
    // The lamps travel with the group.
    for (int32_t i = 0; i < 3; ++i) {
        RigidTransform placed = groupPlacement;
        lights.lights[2 + i].placement = compose(placed, lamps[i]);
    }
    return lights;
}
