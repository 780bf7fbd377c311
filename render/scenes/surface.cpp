/*
 * Draws a frame of the water scene from the scene time and a camera. Curves and short formulas of
 * the time give media, placements and lights; the queue is then filled once and drawn into the
 * shadow maps, the reflection and refraction passes and the main pass. The water comes after these
 * because it samples the shadow maps and both spare pairs, and volumetric light and bubbles go
 * over the result. The camera's side of the water decides the fog, the clipping and the vertical
 * scale of the refraction.
 */
#include "render/scenes/surface.h"

#include <cmath>

#include "gpu/texture.h"
#include "mesh/spline.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scenes/scene_helpers.h"

namespace {

Quat aboutX(float a) { return quatFromAxisAngle(a, 1.0f, 0.0f, 0.0f); }
Quat aboutY(float a) { return quatFromAxisAngle(a, 0.0f, 1.0f, 0.0f); }
Quat aboutZ(float a) { return quatFromAxisAngle(a, 0.0f, 0.0f, 1.0f); }

// The light placements' "R_a x R_b" turns by R_a first, then by R_b. Read as a quaternion
// product the sun of this scene would shine up into the sky instead of down onto the water.
Quat turnThen(Quat first, Quat second) { return second * first; }

RigidTransform placed(Vec3 position, Quat rotation) { return {position, rotation}; }

// Takes a by value because compose writes into its first argument; the caller's placement stays as
// it was and can serve the next lamp.
RigidTransform composed(RigidTransform a, const RigidTransform& b) { return compose(a, b); }

// Bubbles: the simulation's spawn level follows the object group down.
void prepareBubbles(ParticleSystem& system, int32_t t, const void*) {
    setEmitter(system, kSurfaceWaterCentre, {0.0f, 0.0f, 0.0f});
    system.spawnLevel = scalarAt(SplineId::SurfaceGroupHeight, t);
}

// Draws the queue's colour pass through a vertically scaled camera into a spare pair, keeping
// one side of the water.
void sidePass(SurfaceScene& s, int32_t t, FramebufferHandle framebuffer,
              const CameraMatrices& camera, float keep, GLenum cull, const Vec3& clear, bool sky,
              const Vec3& horizon, const Vec3& zenith) {
    // The side passes use the scene's render size, which need not be that of the final target.
    const RenderTarget target = {framebuffer, 0, 0, s.renderWidth, s.renderHeight};
    clearTarget(s.device, target, clear.x, clear.y, clear.z);
    if (sky) {
        Material& m = s.sky;
        // The material outlives the frame, so its list is emptied before refilling; otherwise it
        // would grow with each sky drawn. The sky goes first so that the queue's geometry lands
        // over it.
        m.uniforms.count = 0;
        appendScreenCameraUniforms(m.uniforms, camera);
        appendUniform(m.uniforms, uniformVec3("_r", horizon));
        appendUniform(m.uniforms, uniformVec3("g_", zenith));
        drawMesh(s.device, m, target, kStateOverlay, s.quad);
    }
    const Vec4 plane = waterClipPlane(camera, keep);
    // The culled face is the caller's choice because a camera with vertical scale -1 reverses the
    // winding: the reflection culls GL_FRONT where the refraction, with its unmirrored camera,
    // culls GL_BACK.
    const RenderState state = {cull, GL_LESS, true, true};
    queueDraw(s.queue, t, target, state, camera, &plane, s.lights, s.fog, false);
}

}  // namespace

// ---- scene 1 --------------------------------------------------------------------------------

WaterMedia surfaceMedia(int32_t t) {
    return waterMedia(SplineId::SurfaceAir, SplineId::SurfaceWater, 0.0f, t);
}

// The largest wave changes from amplitude 1.0 and wavelength 40 x 1.0 = 40 to amplitude 0.25 and
// wavelength 90 x 0.25 = 22.5. The change is a step at the switch time, without a blend.
Vec4 surfaceWaveParameters(int32_t t) {
    return t < kSurfaceWavesSwitch ? Vec4{0.08f, 1.0f, 40.0f, 0.2f} : Vec4{0.08f, 0.25f, 90.0f, 0.2f};
}

float surfaceRain(int32_t t) {
    const float x = static_cast<float>(t);
    // The second smoothstep has its edges reversed and so falls from 1 at 500 to 0 at 10000. At
    // 250 the product is 0.5 x 1, at 5250 it is 1 x 0.5.
    return smoothstep(0.0f, 500.0f, x) * smoothstep(10000.0f, 500.0f, x);
}

float surfaceRainRadius(int32_t t) { return 10.0f * linstep(0.0f, 1000.0f, static_cast<float>(t)); }

RigidTransform surfaceFloat(int32_t t) {
    const float x = static_cast<float>(t);
    // The tilts reach about 1.2 degrees around x and 2.9 around z. Their periods, near 6.3 s and 9
    // s, stand as 7 to 10, so the rocking repeats only after about 63 s.
    return placed({0.0f, 0.0f, 0.0f},
                  aboutX(0.021f * sine(0.001f * x)) * aboutZ(0.05f * sine(0.0007f * x)));
}

RigidTransform surfacePole(int32_t t) {
    RigidTransform pole = surfaceFloat(t);
    // The offset goes in before the turn, so the pole spins about its own foot and still rocks
    // with the vessel. In the other order it would circle the vessel's origin. One unit of the
    // turn curve is half a revolution.
    compose(pole, rigidFromTranslation({3.5f, 0.0f, 16.0f}));
    return compose(
        pole, placed({0.0f, 0.0f, 0.0f}, aboutY(kPi * scalarAt(SplineId::SurfacePoleTurn, t))));
}

RigidTransform surfaceGroup(int32_t t) {
    const float x = static_cast<float>(t);
    const Vec2 xz = evaluateVec2(staticSpline(SplineId::SurfaceGroupPath), x);
    // The early sway ends at 21700. The later turn is held at zero until 30000, passes -0.6 rad at
    // 40700 and stays at -1.2 rad from 51400.
    const Quat rotation =
        t < 21700 ? aboutY(0.05f * sine(0.001f * x)) * aboutX(0.05f * sine(0.0021f * x))
                  : aboutY(-1.2f * linstep(30000.0f, 51400.0f, x));
    // The path's second component is z. Height has a curve of its own, which also sets the spawn
    // level of the bubbles, so the two sink together.
    return placed({xz.x, scalarAt(SplineId::SurfaceGroupHeight, t), xz.y}, rotation);
}

void initSurfaceScene(SurfaceScene& s) {
    // The programs, device, quad and particle replay must be set in the scene before this call.
    // Mesh slots are kept by address, so they have to stay in place as long as the scene is drawn.
    const ProgramSet& programs = *s.programs;
    initParticles(s.particles, kSurfaceParticleCapacity, s.device, s.quad, programs,
                  s.particleReplay, ProgramId::BubbleStep, ProgramId::Bubbles);
    // Bubbles of one to three pixels at 1280 x 720 from the shots' cameras; at 0.08 the
    // released cloud merged into one opaque white ball in front of the sinking group. Smaller
    // ones are drawn as soft three-pixel dots of the same total opacity: one-pixel sprites
    // flickered on and off between pixels from frame to frame.
    s.particles.radius = 0.05f;
    s.particles.minimumPixels = 3.0f;
    s.particles.phaseG = 0.8f;
    s.water.program = program(programs, ProgramId::Water);
    s.waterMesh = &meshSlot(MeshId::GroundDisc);
    s.sky.program = program(programs, ProgramId::Sky);

    // The order of the parts matters to render: 0 to 2 take the vessel's placement, 3 takes the
    // pole's. This part uses a cutout program for both colour and shadow, so the two passes treat
    // it alike.
    s.parts[0] = {&meshSlot(MeshId::VesselBody),
                  texturedMaterial(programs, ProgramId::LitCutout, ProgramId::MomentsCutout,
                                   TextureSetId::Hull, 0.0025f)};
    s.parts[1] = {&meshSlot(MeshId::DetailPartsA),
                  texturedMaterial(programs, ProgramId::LitTextured, ProgramId::Moments,
                                   TextureSetId::DetailPanels, 0.01f)};
    s.parts[2] = {&meshSlot(MeshId::DetailPartsB),
                  texturedMaterial(programs, ProgramId::LitTextured, ProgramId::Moments,
                                   TextureSetId::DetailTiles, 0.02f)};
    SurfaceMaterial pole;
    setAlbedoColour(pole, {0.6f, 0.05f, 0.0f});
    setSpecularGrey(pole, 0.02f);
    setRoughness(pole, 0.5f);
    pole.colourProgram = program(programs, ProgramId::LitFlat);
    pole.shadowProgram = program(programs, ProgramId::MomentsCompact);
    s.parts[3] = {&meshSlot(MeshId::CylindersAndArm), pole};
    initObjectGroup(s.group, programs);
}

void SurfaceScene::advanceSceneParticles(int32_t t) {
    // prepareBubbles ignores its last argument, so null will do.
    advanceParticles(particles, t, prepareBubbles, nullptr);
}

void SurfaceScene::render(int32_t t, const CameraState* cameraState, const RenderTarget* targetIn) {
    // Both pointers must be valid, and the target's height must not be zero since the aspect ratio
    // divides by it.
    const RenderTarget& target = *targetIn;

    // Media.
    const WaterMedia media = surfaceMedia(t);

    // Placements.
    const RigidTransform floatPlacement = surfaceFloat(t);
    const RigidTransform polePlacement = surfacePole(t);
    const RigidTransform groupPlacement = surfaceGroup(t);

    // Lights.
    lights.ambient = colourAt(SplineId::SurfaceAmbient, t);
    const Vec3 lampColour = colourAt(SplineId::SurfaceLamps, t);
    // Light A is pitched down 54 degrees and then swung 135 degrees about y. Light B lies 50 below
    // the surface and is turned 90 degrees the other way, so it shines up. The lamps are given
    // relative to the group and carried along by it.
    const RigidTransform placements[kLightCount] = {
        placed({40.0f, 50.0f, -20.0f}, turnThen(aboutX(-0.9424779f), aboutY(2.3561945f))),
        placed({0.0f, -50.0f, 5.0f}, aboutX(1.5707964f)),
        composed(groupPlacement, objectGroupLamp(GroupLamp::A)),
        composed(groupPlacement, objectGroupLamp(GroupLamp::B)),
        composed(groupPlacement, objectGroupLamp(GroupLamp::C)),
    };
    const Vec3 colours[kLightCount] = {colourAt(SplineId::SurfaceLightA, t),
                                       colourAt(SplineId::SurfaceLightB, t), lampColour, lampColour,
                                       lampColour};
    const float cones[kLightCount] = {1.0471976f, 1.0471976f, kLampConeA, kLampConeSide,
                                      kLampConeSide};
    const LightKind kinds[kLightCount] = {LightKind::Spot, LightKind::Spot, LightKind::Lamp,
                                          LightKind::Lamp, LightKind::Lamp};
    setLights(lights, placements, colours, cones, kinds);

    // Queue.
    queueReset(queue);
    // After 100000 the queue stays empty: the shadow, side and main passes have no objects to
    // draw, while the water is still drawn.
    if (t <= 100000) {
        const Mat4 floatMatrix = toMatrix(floatPlacement);
        for (int i = 0; i < 3; ++i) queueAdd(queue, parts[i].material, *parts[i].mesh, floatMatrix);
        queueAdd(queue, parts[3].material, *parts[3].mesh, toMatrix(polePlacement));
        drawObjectGroup(group, lampColour, queue, toMatrix(groupPlacement));
    }

    // Shadows.
    const float nearPlanes[kLightCount] = {10.0f, 10.0f, 0.25f, 0.25f, 0.25f};
    // Light A, 50 above the water and pitched 54 degrees, meets the surface about 62 along its
    // axis, well inside its range of 10 to 132. The lamps sit close to the group and need a much
    // nearer start.
    const float farPlanes[kLightCount] = {132.0f, 132.0f, 50.0f, 50.0f, 50.0f};
    // Needs the filled queue and the lights just set. It has to precede the colour passes and the
    // water, which read its maps.
    renderShadowMaps(*shadowMaps, queue, t, lights, nearPlanes, farPlanes, 2);

    // Camera and its side of the water.
    const float aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    const CameraMatrices camera = buildCameraMatrices(*cameraState, aspect, 1.0f, kSurfaceFarPlane);
    above = cameraAboveWater(*cameraState);

    // Particles.
    advanceSceneParticles(t);

    // The medium the camera is in.
    fog = above ? media.above : media.below;
    // The clear colour comes from the same fog as the objects and serves all three colour passes,
    // so empty background matches the medium the camera is in.
    const Vec3 clear = fogClearColour(fog, kSurfaceFarPlane);
    const float side = above ? 1.0f : -1.0f;

    // Reflection: the world mirrored in the water, the camera's side kept.
    sidePass(*this, t, spareFramebufferA, scaledCamera(camera, -1.0f), side, GL_FRONT, clear, false, {},
             {});

    // Refraction: the other side squeezed or stretched vertically; from below, the sky.
    const float stretch = above ? kRefractionAbove : kRefractionBelow;
    const float x = static_cast<float>(t);
    // The kept side is negated because refraction shows the half the camera is not in. Only from
    // below is that half open air, hence the sky there.
    sidePass(*this, t, spareFramebufferB, scaledCamera(camera, stretch), -side, GL_BACK, clear,
             !above, evaluateColour(staticSpline(SplineId::SkyHorizon), x) * 6.0f,
             evaluateColour(staticSpline(SplineId::SkyZenith), x) * 6.0f);

    // Main pass.
    clearTarget(device, target, clear.x, clear.y, clear.z);
    // No clip plane here: both halves are drawn, and the water disc then covers what lies behind
    // it.
    queueDraw(queue, t, target, kStateOpaque, camera, nullptr, lights, fog, false);

    // Water.
    {
        const Mat4 model = mat4Translation(kSurfaceWaterCentre.x, kSurfaceWaterCentre.y,
                                           kSurfaceWaterCentre.z);
        UniformList& u = water.uniforms;
        u.count = 0;
        appendObjectCameraUniforms(u, camera, model);
        appendLightUniforms(u, lights.ambient, lights.lights, lights.lightCameras, lights.shadowMaps,
                            model);
        appendFogUniforms(u, fog.colour, fog.density);
        appendTimeUniforms(u, t);
        appendUniform(u, uniformFloat("r_", groupPlacement.translation.y));
        appendUniform(u, uniformFloat("n_", surfaceRain(t)));
        appendUniform(u, uniformFloat("o_", surfaceRainRadius(t)));
        appendUniform(u, uniformFloat("_a", above ? 1.0f : 0.0f));
        appendUniform(u, uniformVec4("J_", surfaceWaveParameters(t)));
        appendUniform(u, uniformTexture("_V", noise));
        // Pair A must hold the reflection and pair B the refraction, as filled above. Both are
        // separate from the target, so the water never samples the image it is writing.
        appendUniform(u, uniformTexture("_W", spareColourA));
        appendUniform(u, uniformTexture("_X", spareDepthA));
        appendUniform(u, uniformTexture("_Y", spareColourB));
        appendUniform(u, uniformTexture("_Z", spareDepthB));
        // Two-sided, since the same disc is seen from above and from underneath.
        drawMesh(device, water, target, kStateOpaqueTwoSided, waterMesh->mesh);
    }

    // Volumetric light.
    renderVolumetric(lights, *volumetric, t, target, mainDepth, camera, 100.0f, fog);

    // Particles.
    if (t < kSurfaceParticlesEnd) drawParticles(particles, t, target, camera, lights, fog);
}
