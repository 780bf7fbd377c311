/*
 * Turns scene time into the lights, fog, cube flicker and camera tremble of the block interior,
 * and draws the frame from them. setBlockLights rebuilds all five light slots on each call and
 * switches them by time windows, so no light carries over from the frame before. render sets
 * medium, motes and lights, queues the models, renders the shadow maps from that queue, then runs
 * the colour pass, the volumetric light and the motes. The particles move only through
 * advanceSceneParticles, which draws nothing.
 */
#include "render/scenes/block.h"

#include "mesh/spline.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scenes/scene_helpers.h"
#include "texture/noise.h"

namespace {

constexpr float kFar = 1000.0f;

void prepareMotes(ParticleSystem& system, int32_t, const void*) {
    setEmitter(system, {36.5f, 18.0f, 62.0f}, {9.5f, 14.0f, 17.0f});
}

// Angles are in radians. In a quaternion product the right factor acts first, which fixes the
// order in pitchTurn.
Quat qx(float a) { return quatFromAxisAngle(a, 1.0f, 0.0f, 0.0f); }
Quat qy(float a) { return quatFromAxisAngle(a, 0.0f, 1.0f, 0.0f); }
// The spots' rotations are given as a pitch about x and a turn about y. Pitched first and
// then turned, every spot looks into the block (the third one at the figure and the cube);
// turned first, they would all shine past it.
Quat pitchTurn(float pitch, float turn) { return qy(turn) * qx(pitch); }

// An emissive colour instead of a texture.
void setEmissiveColour(SurfaceMaterial& m, Vec3 rgb) {
    m.emissive.colour[0] = rgb.x;
    m.emissive.colour[1] = rgb.y;
    m.emissive.colour[2] = rgb.z;
    // The complement promotes to int, hence the cast back to 16 bits. Only this one flag is
    // cleared; the others keep their values.
    m.flags &= static_cast<uint16_t>(~kSurfaceEmissiveTexture);
}

Mat4 rotatedY(Mat4 m, float angle) { return rotateInPlace(m, angle, {0.0f, 1.0f, 0.0f}); }
Mat4 rotatedZ(Mat4 m, float angle) { return rotateInPlace(m, angle, {0.0f, 0.0f, 1.0f}); }

}  // namespace

BlockScene& initBlockScene(BlockScene& s) {
    const ProgramSet& p = *s.programs;
    initParticles(s.particles, 262144, s.device, s.quad, p, s.particleReplay);

    s.blockMesh = &meshSlot(MeshId::CityBlock);
    s.stoneMaterial = texturedMaterial(p, ProgramId::LitTextured, ProgramId::Moments,
                                       TextureSetId::StoneBricks, 0.02f);
    s.postsMesh = &meshSlot(MeshId::CityBlockPosts);
    s.postsMaterial =
        texturedMaterial(p, ProgramId::LitGlow, ProgramId::Moments, TextureSetId::FlutedGlow, 0.0f);
    s.slabMesh = &meshSlot(MeshId::Slab);
    // No Moments program is passed here or for the disc, unlike for the stone, the posts and the
    // column.
    s.slabMaterial = texturedMaterial(p, ProgramId::LitTextured, TextureSetId::Checkerboard, 0.02f);
    s.discMesh = &meshSlot(MeshId::RimmedDisc);
    s.discMaterial = texturedMaterial(p, ProgramId::LitGlow, TextureSetId::Emblem, 0.02f);
    // No material of its own: render queues the railings and the figure with stoneMaterial.
    s.railingMesh = &meshSlot(MeshId::Railing);
    s.cubeMaterial = SurfaceMaterial();
    setAlbedoColour(s.cubeMaterial, {1.0f, 1.0f, 1.0f});
    s.cubeMaterial.colourProgram = program(p, ProgramId::LitFlat);
    s.figureMesh = &meshSlot(MeshId::Figure);
    s.cubeMesh = &meshSlot(MeshId::DoubleCube);
    s.columnMesh = &meshSlot(MeshId::TallColumnLong);
    s.columnMaterial =
        texturedMaterial(p, ProgramId::LitGlow, ProgramId::Moments, TextureSetId::Gold, 0.02f);
    return s;
}

// ---- per-frame rules ------------------------------------------------------------------------

FogParams blockFog(int32_t t) {
    float key[4];
    readFirstKey(staticSpline(SplineId::BlockWater), key);
    // The phase switches at t = 3000, the moment the third spot goes dark in setBlockLights;
    // change both together.
    return {{key[0], key[1], key[2]}, key[3] * key[3], 0.05f, t < 3000 ? 0.8f : 0.55f};
}

LightSet& setBlockLights(LightSet& lights, int32_t t) {
    const Vec3 off = {0.0f, 0.0f, 0.0f};
    RigidTransform placements[kLightCount] = {
        {{1.0f, 100.0f, 78.0f}, pitchTurn(-1.0995574f, -1.0995574f)},
        {{10.0f, 100.0f, -20.0f}, pitchTurn(-1.9792035f, 0.62831855f)},
        {{25.0f, 90.0f, 74.0f}, pitchTurn(-1.4137167f, -1.2566371f)},
        kLightOff,
        kLightOff};
    Vec3 colours[kLightCount] = {{2.0f, 4.0f, 12.0f}, {2.5f, 5.0f, 15.0f}, off, off, off};
    // In radians: 25, 40 and 12 degrees for the three spots, 15 for the last two slots.
    float cones[kLightCount] = {0.43633232f, 0.69813174f, 0.20943952f, 0.2617994f, 0.2617994f};
    const LightKind kinds[kLightCount] = {LightKind::Spot, LightKind::Spot, LightKind::Spot,
                                          LightKind::Lamp, LightKind::Lamp};

    if (t < 3000) colours[kBlockThirdSpot] = colourAt(SplineId::BlockOpeningLight, t);
    if (t >= 4500 && t < 8000) {
        // Two searchlights sweeping from A to B, the second slightly ahead in position and
        // behind in direction.
        const float s = scalarAt(SplineId::BlockSearchlightStrength, t);
        colours[kBlockSearchlightA] = colours[kBlockSearchlightB] =
            evaluateColour(staticSpline(SplineId::BlockSearchlight), 0.0f) * s;
        const Vec3 a = {60.0f, 80.0f, 72.5f};
        const Vec3 b = {10.0f, 80.0f, 72.5f};
        const Quat qa = pitchTurn(-0.62831855f, 0.9424779f);
        const Quat qb = pitchTurn(-2.5132742f, 1.2566371f);
        // The sweep is timed from 3500 to 7500 but lit only from 4500, so searchlight A first
        // appears a quarter of the way along, at x 47.5, and reaches b at 7500.
        placements[kBlockSearchlightA] = {lerp(a, b, linstep(3500, 7500, t)),
                                          slerp(qa, qb, linstep(3500, 7500, t))};
        // At t = 4500 the position is taken at 5000, 0.375 of the way (x 41.25), and the direction
        // at 4300, only 0.2 of the way.
        placements[kBlockSearchlightB] = {lerp(a, b, linstep(3500, 7500, t + 500)),
                                          slerp(qa, qb, linstep(3500, 7500, t - 200))};
    }
    // The glow takes over searchlight A's slot, so this window must not overlap the sweep's.
    if (t >= 8001) {
        // The red glow rising from the disc: a half-space light below it.
        const float u = smoothstep(9500.0f, 18500.0f, static_cast<float>(t));
        // The factor u keeps the glow black until 9500, which the power alone would not, as it
        // starts at 0.5. Halfway, at 14000, u is 0.5 and s is 0.16; from 18500 on s holds at 2.56.
        const float s = 0.08f * u * power(2.0f, 6.0f * u - 1.0f);
        placements[kBlockDiscGlow] = {{36.5f, 0.0f, 59.0f}, qx(0.5f * kPi)};
        cones[kBlockDiscGlow] = kPi;
        colours[kBlockDiscGlow] = Vec3{1.0f, 0.0281f, 0.002f} * s;
    }
    lights.ambient = off;
    return setLights(lights, placements, colours, cones, kinds);
}

Vec3 blockCubeEmissive(int32_t t) {
    return Vec3{1.0f, 0.01f, 0.0f} * scalarAt(SplineId::BlockFlicker, t);
}

CameraState blockCamera(const CameraState& camera, int32_t t) {
    return t > 19500 ? shakenCamera(camera, t, 0.002f, {1.0f, 0.0f, 0.0f}) : camera;
}

// ---- render ---------------------------------------------------------------------------------

void BlockScene::advanceSceneParticles(int32_t t) {
    advanceParticles(particles, t, prepareMotes, nullptr);
}

void BlockScene::render(int32_t t, const CameraState* camera, const RenderTarget* target) {
    // Medium.
    fog = blockFog(t);

    // Motes.
    setAlbedoColour(particles.draw, {0.5f, 0.5f, 0.5f});
    setOpacity(particles.draw, 0.25f);
    particles.radius = 0.05f;
    particles.phaseG = 0.5f;
    advanceSceneParticles(t);

    // Lights.
    setBlockLights(lights, t);

    // Queue; the glowing and the cube's items read the noise texture.
    queueReset(queue);
    // item is the index queueAdd returned, and it holds only for the queue as filled this frame.
    // The noise goes to the colour entry alone.
    const auto withNoise = [this](int32_t item) {
        appendUniform(queue->colour[item].uniforms, uniformTexture("_V", noise));
    };
    queueAdd(queue, stoneMaterial, *blockMesh, mat4Identity());
    queueAdd(queue, slabMaterial, *slabMesh, mat4Identity());
    withNoise(queueAdd(queue, discMaterial, *discMesh, mat4Translation(36.5f, 4.06f, 59.3f)));
    withNoise(queueAdd(queue, postsMaterial, *postsMesh, mat4Identity()));
    queueAdd(queue, stoneMaterial, *figureMesh, rotatedY(mat4Translation(36.75f, 11.3f, 70.5f), kPi));
    setEmissiveColour(cubeMaterial, blockCubeEmissive(t));
    setAlbedoColour(cubeMaterial, {1.0f, 1.0f, 1.0f});
    withNoise(queueAdd(queue, cubeMaterial, *cubeMesh, mat4Translation(36.42f, 16.62f, 71.61f)));
    Mat4 column = mat4Translation(39.7f, 17.8f, 68.2f);
    // Innermost call first: 16 degrees about y, then -7 about z, then 32 about y. Rotations about
    // different axes do not commute, so another nesting would lean the column another way.
    column = rotatedY(rotatedZ(rotatedY(column, 0.27925268f), -0.12217305f), 0.55850536f);
    withNoise(queueAdd(queue, columnMaterial, *columnMesh, column));
    // Each row is x, z and quarter turns about y, a 1 meaning -90 degrees; the height is 4 for all
    // five.
    static constexpr float kRailings[5][3] = {{32.5f, 66.0f, 0.0f},
                                              {32.5f, 66.0f, 1.0f},
                                              {40.5f, 66.0f, 1.0f},
                                              {26.2f, 53.0f, 0.0f},
                                              {38.8f, 53.0f, 0.0f}};
    for (const auto& r : kRailings)
        queueAdd(queue, stoneMaterial, *railingMesh,
                 rotatedY(mat4Translation(r[0], 4.0f, r[1]), r[2] * -90.0f * kDegrees));

    // Shadows.
    const float nears[kLightCount] = {40.0f, 40.0f, 0.25f, 0.25f, 0.25f};
    const float fars[kLightCount] = {120.0f, 120.0f, 120.0f, 120.0f, 120.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nears, fars, 1);

    // Camera, clear, colour pass, volumetric light, motes.
    const float aspect = static_cast<float>(target->width) / static_cast<float>(target->height);
    // The trembling view goes to the colour pass, the volumetric light and the motes alike; giving
    // one of them the plain camera would let it slide against the others.
    const CameraMatrices view = buildCameraMatrices(blockCamera(*camera, t), aspect, 1.0f, kFar);
    const Vec3 clear = fogClearColour(fog, kFar);
    clearTarget(device, *target, clear.x, clear.y, clear.z);
    queueDraw(queue, t, *target, kStateOpaque, view, nullptr, lights, fog, false);
    renderVolumetric(lights, *volumetric, t, *target, mainDepth, view, kFar, fog);
    drawParticles(particles, t, *target, view, lights, fog);
}
