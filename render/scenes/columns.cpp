/*
 * Draws one frame of a scene from its time t: the free functions turn t into placements, lights
 * and a camera without touching the GPU, and render fills the queue from them. The queue goes to
 * the shadow maps first and to the colour pass afterwards. Volumetric light follows because it
 * takes the main depth, and the motes are drawn last. The random layouts are rebuilt from seed 0
 * each frame, so they stay put without being stored.
 */
#include "render/scenes/columns.h"

#include "core/random.h"
#include "mesh/spline.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scenes/scene_helpers.h"
#include "texture/noise.h"

namespace {

constexpr float kFar = 1000.0f;

void prepareMotes(ParticleSystem& system, int32_t, const void*) {
    setEmitter(system, {100.0f, 0.0f, 0.0f}, {40.0f, 20.0f, 100.0f});
}

Mat4 translated(float x, float y, float z) { return mat4Translation(x, y, z); }

}  // namespace

ColumnsScene& initColumnsScene(ColumnsScene& s) {
    const ProgramSet& p = *s.programs;
    initParticles(s.particles, 262144, s.device, s.quad, p, s.particleReplay);
    s.blocksMesh = &meshSlot(MeshId::Rocks);
    s.columnMesh = &meshSlot(MeshId::Column);
    s.terrainMesh = &meshSlot(MeshId::ValleyTerrain);
    s.shardMeshA = &meshSlot(MeshId::ShardsDense);
    s.shardMeshB = &meshSlot(MeshId::ShardsWide);
    s.swayMaterial =
        texturedMaterial(p, ProgramId::LitSway, ProgramId::MomentsSway, TextureSetId::Terrain);
    s.stoneMaterial =
        texturedMaterial(p, ProgramId::LitTextured, ProgramId::Moments, TextureSetId::Terrain);
    // A starting value; render overwrites it with columnsStoneParallax(t) before any stone is
    // queued.
    s.stoneMaterial.parallaxScale = 0.05f;
    initObjectGroup(s.group, p);
    s.slabMesh = &meshSlot(MeshId::LongSlab);
    s.slabMaterial =
        texturedMaterial(p, ProgramId::LitTextured, ProgramId::Moments, TextureSetId::CellStone);
    return s;
}

// ---- per-frame rules ------------------------------------------------------------------------

float columnsStoneParallax(int32_t t) { return t > 8000 ? 0.05f : 0.0f; }

// The edges of linstep are given in falling order, so it runs from 1 at g down to 0 at g + 2800.
// The exponent 0.6 makes the fall slow at first and fast at the end: halfway, at g + 1400, the
// share is 0.5^0.6, about 0.66. The minimum then forces 0 for columns with f <= 0.8, whatever the
// time.
float columnUpright(float f, int32_t g, int32_t t) {
    const float k = power(linstep(g + 2800, g, t), 0.6f);
    return minf(k, f > 0.8f ? 1.0f : 0.0f);
}

// Time affects the pose but no draw, so a column keeps its place and yaw from frame to frame. The
// count stays within kColumnCapacity because a grid position adds at most one column.
ColumnLayout& layOutColumns(ColumnLayout& layout, int32_t t) {
    layout.count = 0;
    Rng rng{0};
    for (int32_t s = 0; s < kColumnRows; ++s) {
        for (int32_t a = 0; a < kColumnsPerRow; ++a) {
            const float f = rngUnit(rng);
            // Skipped positions take one draw and placed ones two, so moving the yaw draw above
            // this line would change the layout after the first gap.
            if (!(f > 0.6f)) continue;
            // Hashing the grid position gives a fall start of 210 to 249 seconds without using up
            // a draw. With a remainder of 7, g is 217000 and a standing column lies flat from
            // 219800.
            const int32_t g = 1000 * (210 + static_cast<int32_t>(hashInts(a, s) % 40u));
            const float v = columnUpright(f, g, t);
            // From 92 degrees lying to 5 degrees standing. The height blends with the same v: at v
            // = 0.66 the tilt is about 0.60 rad, or 35 degrees, and the height 0.74.
            const float tilt = mix(1.605703f, 0.08726647f, v);
            const float height = mix(1.2f, 0.5f, v);
            const float yaw = rngUnit(rng) * 2.0f * kPi;
            // Tilted about z first, then turned about y: the fallen columns lie (and the
            // standing ones lean and topple) in every direction. Turned first, the yaw would
            // only spin a round column about its own axis.
            const Quat rotation = quatFromAxisAngle(yaw, 0.0f, 1.0f, 0.0f) *
                                  quatFromAxisAngle(tilt, 0.0f, 0.0f, 1.0f);
            const int32_t i = layout.count++;
            layout.placements[i] = {{95.0f + 20.0f * static_cast<float>(s), height,
                                     35.0f + 10.0f * static_cast<float>(a)},
                                    rotation};
            layout.fallTime[i] = g;
            layout.standing[i] = f > 0.8f;
        }
    }
    return layout;
}

void layOutShards(Mat4 models[kShardClusterCount]) {
    Rng rng{0};
    for (int32_t i = 0; i < kShardClusterCount; ++i) {
        // Separate statements fix the order of the three draws; as arguments of one call, their
        // evaluation order would be left to the compiler.
        const float r1 = rngUnit(rng);
        const float r2 = rngUnit(rng);
        const float r3 = rngUnit(rng);
        const float x = mix(30.0f, 140.0f, r1);
        const float z = mix(22.0f, 120.0f, r2);
        const float angle = r3 * 2.0f * kPi;
        models[i] = mat4Translation(x, -0.2f, z) * mat4Rotation(angle, {0.0f, 1.0f, 0.0f});
    }
}

RigidTransform columnsGroupPlacement(int32_t t) {
    const Vec4 v = evaluateVec4(staticSpline(SplineId::ColumnsGroupPath), static_cast<float>(t));
    RigidTransform p = rigidFromTranslation({v.x, v.y, v.z});
    return rotateAbout(p, v.w * kDegrees, 0.0f, 1.0f, 0.0f);
}

LightSet& setColumnsLights(LightSet& lights, int32_t t, const RigidTransform& groupPlacement) {
    RigidTransform spot = rigidFromTranslation({100.0f, 220.0f, -32.0f});
    rotateAbout(spot, -2.0420351f, 1.0f, 0.0f, 0.0f);
    return setSpotAndGroupLamps(lights, spot, colourAt(SplineId::ColumnsSpot, t), 0.69813174f,
                                colourAt(SplineId::ColumnsLamps, t), groupPlacement);
}

CameraState columnsCamera(const CameraState& camera, int32_t t) {
    return t > 200000 ? shakenCamera(camera, t, 0.0025f, {1.0f, 0.5f, 0.0f}) : camera;
}

// ---- render ---------------------------------------------------------------------------------

void ColumnsScene::advanceSceneParticles(int32_t t) {
    advanceParticles(particles, t, prepareMotes, nullptr);
}

void ColumnsScene::render(int32_t t, const CameraState* camera, const RenderTarget* target) {
    const float x = static_cast<float>(t);

    // Stone relief and the medium.
    stoneMaterial.parallaxScale = columnsStoneParallax(t);
    // The spline's fourth value is squared to give the fog density, so 0.1 in a key means 0.01 in
    // the fog.
    const Vec4 medium = evaluateVec4(staticSpline(SplineId::ColumnsWater), x);
    fog = {{medium.x, medium.y, medium.z}, medium.w * medium.w, 0.05f, 0.8f};

    // Motes.
    setAlbedoColour(particles.draw, {0.5f, 0.5f, 0.5f});
    setOpacity(particles.draw, 0.1f);
    particles.radius = 0.2f;
    particles.phaseG = -0.25f;
    advanceSceneParticles(t);

    // Group and lights.
    const RigidTransform groupPlacement = columnsGroupPlacement(t);
    setColumnsLights(lights, t, groupPlacement);

    // Queue.
    queueReset(queue);
    // Position x, y, z, then scale.
    static constexpr float kBlocks[5][4] = {{98.0f, -3.0f, 9.0f, 1.0f},
                                            {-20.0f, -4.0f, 10.0f, 2.0f},
                                            {25.0f, -12.0f, 110.0f, 4.0f},
                                            {90.0f, -2.5f, 80.0f, 1.0f},
                                            {15.0f, -4.5f, -22.0f, 1.5f}};
    for (const auto& b : kBlocks) {
        Mat4 model = translated(b[0], b[1], b[2]);
        queueAdd(queue, stoneMaterial, *blocksMesh, scaleInPlace(model, b[3]));
    }
    queueAdd(queue, stoneMaterial, *terrainMesh, mat4Identity());

    ColumnLayout columns;
    layOutColumns(columns, t);
    for (int32_t i = 0; i < columns.count; ++i)
        queueAdd(queue, stoneMaterial, *columnMesh, toMatrix(columns.placements[i]));

    Mat4 shards[kShardClusterCount];
    layOutShards(shards);
    for (int32_t i = 0; i < kShardClusterCount; ++i) {
        // The returned index is used for both the colour and the shadow list, so the noise can be
        // appended to each below.
        const int32_t item =
            queueAdd(queue, swayMaterial, (i & 1) == 0 ? *shardMeshA : *shardMeshB, shards[i]);
        // The swaying vertex program reads the noise in both passes, so the shadows sway with
        // the shards.
        appendUniform(queue->colour[item].uniforms, uniformTexture("_V", noise));
        appendUniform(queue->shadow[item].uniforms, uniformTexture("_V", noise));
    }

    queueAdd(queue, slabMaterial, *slabMesh, translated(100.0f, -0.5f, 35.0f));
    // Placed by the same function and time as the lights above, so the lamps and the meshes travel
    // together. It must be queued before the shadow pass, or the body would cast no shadow.
    drawObjectGroup(group, evaluateColour(staticSpline(SplineId::ColumnsLamps), x), queue,
                    toMatrix(columnsGroupPlacement(t)));

    // Shadows.
    const float nears[kLightCount] = {150.0f, 150.0f, 0.25f, 0.25f, 0.25f};
    const float fars[kLightCount] = {300.0f, 300.0f, 80.0f, 80.0f, 80.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nears, fars, 1);

    // Camera, clear, colour pass, volumetric light, motes.
    const float aspect = static_cast<float>(target->width) / static_cast<float>(target->height);
    const CameraMatrices view = buildCameraMatrices(columnsCamera(*camera, t), aspect, 1.0f, kFar);
    const Vec3 clear = fogClearColour(fog, kFar);
    clearTarget(device, *target, clear.x, clear.y, clear.z);
    queueDraw(queue, t, *target, kStateOpaque, view, nullptr, lights, fog, false);
    renderVolumetric(lights, *volumetric, t, *target, mainDepth, view, kFar, fog);
    drawParticles(particles, t, *target, view, lights, fog);
}
