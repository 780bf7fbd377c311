/*
 * Draws a scene with a water surface at height 0, through which sunken land and a city rise. Each
 * frame builds one queue from t, renders its shadows, and draws it three times: mirrored into
 * spare pair A, squeezed into spare pair B, and straight into the target, where the sea samples
 * both spare images. The camera's side of the water decides the lights, fog and clip planes. Pool
 * positions are gathered in poolMarks while the queue is built and drawn over the sea and city at
 * the end.
 */
#include "render/scenes/rising_city.h"

#include <cmath>

#include "core/random.h"
#include "gpu/texture.h"
#include "mesh/spline.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scenes/scene_helpers.h"
#include "render/scenes/water.h"

namespace {

RigidTransform T(float x, float y, float z) { return rigidFromTranslation({x, y, z}); }
RigidTransform Ry(float a) { return rigidFromAxisAngle(a, 0.0f, 1.0f, 0.0f); }
RigidTransform operator*(RigidTransform a, const RigidTransform& b) { return compose(a, b); }

// The mirrored camera reverses the winding of triangles on screen, so culling front faces here
// removes the ones that really face away.
constexpr RenderState kStateMirrored = {GL_FRONT, GL_LESS, true, true};
constexpr RenderState kStateClipped = {GL_BACK, GL_LESS, true, true};
constexpr RenderState kStatePools = {0, GL_LESS, false, false};
constexpr BlendState kBlendPools = {GL_FUNC_ADD,         GL_FUNC_ADD,
                                    GL_SRC_ALPHA,        GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// The list is emptied first because the material is reused, twice in a frame when the camera is
// above water. The camera must be the pass's own, or the sky wouldn't line up with the geometry
// drawn after it.
void drawSky(RisingCityScene& s, const RenderTarget& target, const CameraMatrices& camera,
             Vec3 horizon, Vec3 zenith) {
    UniformList& u = s.sky.uniforms;
    u.count = 0;
    appendScreenCameraUniforms(u, camera);
    appendUniform(u, uniformVec3("_r", horizon));
    appendUniform(u, uniformVec3("g_", zenith));
    drawMesh(s.device, s.sky, target, kStateOverlay, s.quad);
}

}  // namespace

RisingCityScene& initRisingCityContent(RisingCityScene& s, const ProgramSet& programs) {
    // Three floats per mark. The four sides give 46 marks and the ground 14; the centre mark needs
    // y < 0 while the ground ones need y > 2, so a frame has at most 60 marks, or 180 floats.
    arrayCreate(s.poolMarks, 3 * kRisingPoolCapacity);
    s.waterMesh = &meshSlot(MeshId::GroundDisc);
    s.waterMaterial.program = program(programs, ProgramId::Sea);
    s.poolMesh = &meshSlot(MeshId::PoolDisc);
    s.poolTexture = textureSetTexture(TextureSetId::PoolGradient, TextureOutput::Albedo);
    initCitySet(s.city, programs);
    s.vesselsMesh = &meshSlot(MeshId::TurnedVessels);
    s.terrainMesh = &meshSlot(MeshId::TerrainBasinLow);
    s.pedestalMesh = &meshSlot(MeshId::StackedPedestal);
    s.flyerMesh = &meshSlot(MeshId::ArmedObject);
    s.platformMesh = &meshSlot(MeshId::SteppedPlatform);

    s.terrainMaterial = texturedMaterial(programs, ProgramId::LitTextured, ProgramId::Moments,
                                         TextureSetId::Terrain, 0.0125f);
    SurfaceMaterial pool;
    pool.colourProgram = program(programs, ProgramId::Pools);
    s.poolMaterial = pool;
    s.stoneMaterial = texturedMaterial(programs, ProgramId::LitTextured, ProgramId::Moments,
                                       TextureSetId::StoneBricks, 0.02f);
    SurfaceMaterial flyer;
    setAlbedoColour(flyer, {0.12f, 0.2f, 0.36f});
    setSpecularGrey(flyer, 0.04f);
    setRoughness(flyer, 0.9f);
    flyer.colourProgram = program(programs, ProgramId::LitFlat);
    s.flyerMaterial = flyer;
    return s;
}

RisingCityScene& initRisingCityScene(RisingCityScene& s) {
    const ProgramSet& programs = *s.programs;
    initBlurChain(s.blurA, s.device, s.renderWidth, s.renderHeight, s.quad,
                  program(programs, ProgramId::Blur), s.spareColourA, kNoTexture,
                  kFormatR11g11b10f);
    initBlurChain(s.blurB, s.device, s.renderWidth, s.renderHeight, s.quad,
                  program(programs, ProgramId::Blur), s.spareColourB, kNoTexture,
                  kFormatR11g11b10f);
    s.sky.program = program(programs, ProgramId::Sky);
    arrayCreate(s.waterUniforms, kUniformListCapacity);
    return initRisingCityContent(s, programs);
}

// ---- per-frame rules ------------------------------------------------------------------------

float risingCityLevel(int32_t t) { return mix(-100.0f, 10.0f, linstep(30000, 90000, t)); }

// Runs ahead of the city: at 20000 ms the pedestal is at -40.75 while the city still waits at
// -100, and it stops at 40000, long before the city reaches 0 at about 84545.
float risingPedestalLevel(int32_t t) { return mix(-80.0f, -1.5f, linstep(0, 40000, t)); }

// Places n - 1 marks at fractions i / (n - 1) and leaves out p1, so runs joined end to end don't
// put two pools on a shared corner. With n = 8 the last mark is 6/7 of the way; n = 2 gives a
// single mark at p0. A size of exactly 0 adds nothing, which callers rely on for pools that
// haven't appeared yet.
RisingCityScene& addPools(RisingCityScene& s, Vec2 p0, Vec2 p1, float size, int32_t n) {
    if (size == 0.0f || n < 2) return s;
    for (int32_t i = 0; i < n - 1; ++i) {
        const Vec2 p = lerp(p0, p1, static_cast<float>(i) / static_cast<float>(n - 1));
        arrayAppend(s.poolMarks, p.x);
        arrayAppend(s.poolMarks, p.y);
        arrayAppend(s.poolMarks, size);
    }
    return s;
}

// Each call starts from seed 0, so within one mode a flyer's circle is the same from frame to
// frame and just the phase moves it: 0.00018 rad per ms is one round in about 34.9 s. The array
// must have room for kRisingFlyersMany entries; the return value tells how many were written.
int32_t risingCityFlyers(int32_t t, RigidTransform placements[kRisingFlyersMany]) {
    const bool few = t < kRisingFlockTime;
    Rng rng{0};
    const int32_t count = few ? kRisingFlyersFew : kRisingFlyersMany;
    const float phase = static_cast<float>(t) * 0.00018f;
    for (int32_t i = 0; i < count; ++i) {
        float angle = few ? 3.3615043f : rngRange(rng, 0.0f, 2.0f * kPi);
        float x = rngRange(rng, 80.0f, 200.0f);
        float h = rngRange(rng, 128.0f, 48.0f);
        float z = rngRange(rng, 80.0f, 200.0f);
        if (few) {
            x = 310.0f;
            h = 64.0f;
            z = 200.0f;
        }
        angle += phase;
        // The flyer circles (x, z) at radius 100, and turning it by angle - pi / 2 keeps it along
        // the tangent as it goes round.
        placements[i] = {{sine(angle) * 100.0f + x, h, cosine(angle) * 100.0f + z},
                         quatFromAxisAngle(angle - kPi / 2.0f, 0.0f, 1.0f, 0.0f)};
    }
    return count;
}

// Resets the queue and the marks together, so render has to use both before the next call. Pools
// go into marks rather than the queue because they are blended and must wait until the opaque
// parts are drawn.
void queueRisingCity(RisingCityScene& s, int32_t t) {
    queueReset(s.queue);
    s.poolMarks.count = 0;
    const float y = risingCityLevel(t);
    const float wet = risingCityWet(y) ? 1.0f : 0.0f;

    // Terrain and city rise together.
    const RigidTransform u = T(350.0f, y, 255.0f) * Ry(-1.850049f);
    queueAdd(s.queue, s.terrainMaterial, *s.terrainMesh, toMatrix(u * T(-750.0f, 0.0f, -750.0f)));
    queueCity(s.city, s.queue, u);

    // Pools on the city, along the four sides of its centre.
    const float s1 = linstep(-85.0f, -80.0f, y) * 0.9f * wet;
    const Vec2 p = {376.6f, 285.5f}, q = {388.7f, 243.2f}, r = {291.7f, 215.4f},
               w = {279.5f, 257.7f};
    // The four runs share their corners and close the rectangle. Seven gaps on a short side and
    // sixteen on a long one both come to about 6.3 units.
    addPools(s, p, q, s1, 8);
    addPools(s, r, w, s1, 8);
    addPools(s, q, r, s1, 17);
    addPools(s, w, p, s1, 17);

    // Pools on the ground.
    const float s2 = 4.0f * linstep(2.0f, 9.0f, y);
    addPools(s, {50.0f, -105.0f}, {-50.0f, 10.0f}, s2, 10);
    addPools(s, {-50.0f, 10.0f}, {-55.0f, 85.0f}, s2, 6);

    // The centre pedestal and its pool while the city is below the water.
    if (y < 0.0f) {
        const float z = risingPedestalLevel(t);
        queueAdd(s.queue, s.stoneMaterial, *s.pedestalMesh, mat4Translation(0.0f, z, 0.0f));
        // Two equal end points with n = 2 give one mark at the origin. Its size follows the
        // pedestal's height: 0.5 * 1.75 = 0.875 at z = -19.5 when wet is 1.
        addPools(s, {0.0f, 0.0f}, {0.0f, 0.0f}, linstep(-24.0f, -15.0f, z) * 1.75f * wet, 2);
    }

    // Platform riding with the city.
    queueAdd(s.queue, s.stoneMaterial, *s.platformMesh, mat4Translation(-14.0f, y - 0.125f, 12.0f));
    queueAdd(s.queue, s.stoneMaterial, *s.vesselsMesh,
             mat4Translation(-14.0f, y - 0.125f + 1.25f, 12.0f));

    // Flyers.
    RigidTransform flyers[kRisingFlyersMany];
    const int32_t count = risingCityFlyers(t, flyers);
    for (int32_t i = 0; i < count; ++i)
        queueAdd(s.queue, s.flyerMaterial, *s.flyerMesh, toMatrix(flyers[i]));
}

// The turn comes from a hash of k, the mark's index in the float array, so a pool keeps its angle
// between frames as long as no marks before it appear or vanish.
Mat4 risingPoolModel(int32_t k, float x, float z, float size) {
    const float turn = 2.0f * kPi * hashUnitFromBits(hashInt(k));
    Mat4 m = mat4Translation(x, 0.4f, z) * mat4Rotation(turn, {0.0f, 1.0f, 0.0f});
    return scaleInPlace(m, size);
}

// The sea follows the camera in whole steps, so it doesn't slide with small moves. trunc rounds
// towards zero: 2.7 steps give 2 and -2.7 give -2, which leaves the centre less than one step from
// the camera on each axis.
Mat4 risingSeaModel(Vec3 c) {
    return mat4Translation(kRisingSeaStep * std::trunc(c.x / kRisingSeaStep), 0.0f,
                           kRisingSeaStep * std::trunc(c.z / kRisingSeaStep));
}

WaterMedia risingCityMedia(int32_t t) {
    return waterMedia(SplineId::RisingAir, SplineId::RisingWater, 0.0001f, t);
}

// The last light takes half of the camera's motion: with c.x = 100 it stands at x = 50 - 123.8 =
// -73.8. Its cone widens from 10 to 45 degrees between 100 s and 110 s.
LightSet& setRisingCityLights(LightSet& lights, int32_t t, Vec3 c) {
    const RigidTransform placements[kLightCount] = {
        {{-58.8f, 80.9f, 0.0f}, {-0.63f, 0.321f, 0.63f, 0.321f}},
        {{0.0f, -96.0f, 0.0f}, {0.7071f, 0.0f, 0.0f, 0.7071f}},
        {{101.2f, 235.1f, 31.2f}, {-0.8787f, 0.1183f, 0.3639f, 0.2855f}},
        {{330.0f, -4.0f, 245.0f}, {0.7071f, 0.0f, 0.0f, 0.7071f}},
        {{0.5f * c.x - 123.8f, 828.4f, 0.5f * c.z - 306.9f}, {0.14f, 0.847f, 0.432f, -0.275f}},
    };
    const Vec3 colours[kLightCount] = {
        colourAt(SplineId::RisingLightA, t), colourAt(SplineId::RisingLightsBD, t),
        colourAt(SplineId::RisingLightC, t), colourAt(SplineId::RisingLightsBD, t),
        colourAt(SplineId::RisingLightE, t)};
    const float cones[kLightCount] = {0.61086524f, 0.52359879f, 0.52359879f, 2.5307274f,
                                      mix(0.17453294f, 0.7853982f, linstep(100000, 110000, t))};
    const LightKind kinds[kLightCount] = {LightKind::Spot, LightKind::Spot, LightKind::Spot,
                                          LightKind::Spot, LightKind::Spot};
    lights.ambient = colourAt(SplineId::RisingAmbient, t);
    return setLights(lights, placements, colours, cones, kinds);
}

// Works on a copy, so the above-water set stays intact. render calls it after renderShadowMaps,
// and the copy then holds the same light cameras and shadow maps as the original.
LightSet underwaterLights(const LightSet& lights) {
    LightSet below = lights;
    below.ambient = {0.0f, 0.0f, 0.0f};
    below.lights[kRisingLightA].kind = LightKind::Caustic;
    return below;
}

// ---- render ---------------------------------------------------------------------------------

void RisingCityScene::render(int32_t t, const CameraState* cameraState,
                             const RenderTarget* targetIn) {
    const RenderTarget& target = *targetIn;

    // Media and lights.
    const WaterMedia media = risingCityMedia(t);
    setRisingCityLights(lights, t, cameraState->position);

    // Queue and shadows.
    queueRisingCity(*this, t);
    const float nearPlanes[kLightCount] = {32.0f, 32.0f, 192.0f, 1.0f, 600.0f};
    const float farPlanes[kLightCount] = {256.0f, 128.0f, 512.0f, 48.0f, 1300.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nearPlanes, farPlanes, 2);

    // The underwater set, the camera and its side of the water.
    const LightSet below = underwaterLights(lights);
    const float aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    const CameraMatrices camera = buildCameraMatrices(*cameraState, aspect, 1.0f, kRisingFarPlane);
    above = cameraAboveWater(*cameraState);
    const float side = above ? 1.0f : -1.0f;
    // Own means the camera's side, used for the reflection, the sea and the main pass; other means
    // the far side, used for what shows through the surface.
    const LightSet& ownLights = above ? lights : below;
    const LightSet& otherLights = above ? below : lights;
    fog = above ? media.above : media.below;
    const FogParams& otherFog = above ? media.below : media.above;
    const Vec3 horizon = colourAt(SplineId::SkyHorizon, t);
    const Vec3 zenith = colourAt(SplineId::SkyZenith, t);

    // Reflection into spare pair A, widely blurred.
    {
        const RenderTarget pass = {spareFramebufferA, 0, 0, renderWidth, renderHeight};
        const Vec3 clear = fogClearColour(fog, kRisingFarPlane);
        clearTarget(device, pass, clear.x, clear.y, clear.z);
        const CameraMatrices mirrored = scaledCamera(camera, -1.0f);
        if (above) drawSky(*this, pass, mirrored, horizon, zenith);
        // The normal points to the camera's side, as a mirror shows what is there; the refraction
        // pass flips it to select the opposite side. Each pass transforms the plane with its own
        // view so that it matches the vertices it clips.
        const Vec4 plane = transformPlane(mirrored.view, {0.0f, side, 0.0f, -1.0f});
        queueDraw(queue, t, pass, kStateMirrored, mirrored, &plane, ownLights, fog, false);
        blurIterations(blurA, spareColourA, 3, 10);
    }

    // Refraction into spare pair B, slightly blurred.
    {
        const RenderTarget pass = {spareFramebufferB, 0, 0, renderWidth, renderHeight};
        const Vec3 clear = fogClearColour(otherFog, kRisingFarPlane);
        clearTarget(device, pass, clear.x, clear.y, clear.z);
        const CameraMatrices squeezed =
            scaledCamera(camera, above ? kRefractionAbove : kRefractionBelow);
        // From below, the sky lies on the far side of the surface, so it belongs in the refraction
        // and not in the reflection.
        if (!above) drawSky(*this, pass, squeezed, horizon * 16.0f, zenith * 16.0f);
        const Vec4 plane = transformPlane(squeezed.view, {0.0f, -side, 0.0f, -2.5f});
        queueDraw(queue, t, pass, kStateClipped, squeezed, &plane, otherLights, otherFog, false);
        blurIterations(blurB, spareColourB, 2, 2);
    }

    // Main pass and the sea. The sea goes first: both are opaque and depth-tested, so the
    // picture is the same, but whatever lies beyond the surface then fails the depth test instead
    // of being shaded (on llvmpipe the sunken terrain alone took 50 s of a frame seen from just
    // above the water).
    const Vec3 clear = fogClearColour(fog, kRisingFarPlane);
    clearTarget(device, target, clear.x, clear.y, clear.z);
    if (above) drawSky(*this, target, camera, horizon, zenith);
    // The sea, following the camera.
    const int32_t waterTime = t - kRisingWaterShift;
    {
        UniformList& u = waterUniforms;
        u.count = 0;
        appendFogUniforms(u, fog.colour, fog.density);
        appendTimeUniforms(u, waterTime);
        appendUniform(u, uniformFloat("_a", above ? 1.0f : 0.0f));
        appendUniform(u, uniformVec4("J_", 0.2f, 2.0f, 80.0f, 0.2f));
        appendUniform(u, uniformTexture("_V", noise));
        appendUniform(u, uniformTexture("_W", spareColourA));
        appendUniform(u, uniformTexture("_X", spareDepthA));
        appendUniform(u, uniformTexture("_Y", spareColourB));
        appendUniform(u, uniformTexture("_Z", spareDepthB));
        const Mat4 model = risingSeaModel(cameraState->position);
        // Copied before the model, camera and light uniforms are added, so waterUniforms keeps
        // just the part the pools can share; each pool has its own matrix.
        arrayAssignFrom(waterMaterial.uniforms, u);
        appendObjectCameraUniforms(waterMaterial.uniforms, camera, model);
        appendLightUniforms(waterMaterial.uniforms, ownLights.ambient, ownLights.lights,
                            ownLights.lightCameras, ownLights.shadowMaps, model);
        drawMesh(device, waterMaterial, target, kStateOpaqueTwoSided, waterMesh->mesh);
    }

    queueDraw(queue, t, target, kStateOpaque, camera, nullptr, ownLights, fog, false);

    // Pools, blended over the sea and the city.
    queueReset(queue);
    for (int32_t k = 0; k + 2 < poolMarks.count; k += 3) {
        const float* mark = poolMarks.items + k;
        const int32_t item =
            queueAdd(queue, poolMaterial, *poolMesh, risingPoolModel(k, mark[0], mark[1], mark[2]));
        Material& m = queue->colour[item];
        m.blend = kBlendPools;
        for (int32_t i = 0; i < waterUniforms.count; ++i) appendUniform(m.uniforms, waterUniforms.items[i]);
        appendUniform(m.uniforms, uniformTexture("s_", poolTexture));
    }
    // Uses the sea's shifted clock, matching the time uniforms already copied into the pools.
    queueDraw(queue, waterTime, target, kStatePools, camera, nullptr, ownLights, fog, false);

    // Volumetric light.
    renderVolumetric(ownLights, *volumetric, t, target, mainDepth, camera, 100.0f, fog);
}
