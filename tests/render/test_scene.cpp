/*
 * Sets up and draws a small fixed scene through the full pipeline. initTestScene fills the
 * materials once from the shared program set. Each render call then rebuilds the fog, the lights
 * and the draw queue from the scene's switches, so a test can change a switch between frames. That
 * one queue feeds the shadow maps first and then the opaque colour pass, and the volumetric pass
 * follows with the same lights, view and fog. The programs pointer must be set before
 * initTestScene runs.
 */
#include "test_scene.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "render/frame.h"
#include "render/loader.h"

// Pitch about x turns -z into (0, sin p, -cos p), and yaw about y then gives (-sin y cos p, sin p,
// -cos y cos p), which is solved here for both angles. For dir (1, 0, 0) the pitch is 0 and the
// yaw atan2(-1, 0) = -pi/2, which swings -z onto +x. The product order matters: pitch has to act
// first, or the result would roll.
Quat lookAlong(Vec3 dir) {
    const Vec3 d = normalize(dir);
    const float pitch = std::asin(d.y);
    const float yaw = std::atan2(-d.x, -d.z);
    return quatFromAxisAngle(yaw, 0.0f, 1.0f, 0.0f) * quatFromAxisAngle(pitch, 1.0f, 0.0f, 0.0f);
}

// The view direction is (0, -7, -34) before normalising, so the camera has no yaw and looks down
// by about 0.2 radians.
CameraState testCamera() {
    const Vec3 eye = {0.0f, 11.0f, 34.0f};
    return {eye, lookAlong(Vec3{0.0f, 4.0f, 0.0f} - eye), 0.9f};
}

static SurfaceMaterial textured(const ProgramSet& p, int32_t colourSlot, int32_t shadowSlot,
                                int32_t set, float parallax) {
    SurfaceMaterial m;
    setTextureSet(m, static_cast<TextureSetId>(set));
    m.parallaxScale = parallax;
    m.colourProgram = p.programs[colourSlot];
    // A negative slot stands for no shadow program, as for the lamps below. The colour slot has no
    // such escape and must be a valid index.
    m.shadowProgram = shadowSlot < 0 ? kNoProgram : p.programs[shadowSlot];
    return m;
}

void initTestScene(TestScene& s) {
    const ProgramSet& p = *s.programs;

    s.floor = textured(p, 16, 17, 8, 0.0125f);
    // The pole has no texture set: it starts from a default material and gets constant surface
    // values, with its own pair of programs.
    s.pole = SurfaceMaterial();
    setAlbedoColour(s.pole, {0.6f, 0.05f, 0.0f});
    setSpecularGrey(s.pole, 0.02f);
    setRoughness(s.pole, 0.5f);
    s.pole.colourProgram = p.programs[18];
    s.pole.shadowProgram = p.programs[19];

    s.column = textured(p, 16, 17, 13, 0.025f);
    s.pedestal = textured(p, 23, 17, 12, 0.01f);  // the glow program
    s.hull = textured(p, 14, 15, 1, 0.0025f);     // with the fixed cut-out
    s.plants = textured(p, 24, 25, 14, 0.0f);     // swaying

    // The object group of the first scene: body, tubes, emissive turned parts.
    s.group.parts[0] = {&meshSlot(5), textured(p, 16, 17, 4, 0.01f)};
    // Only a colour program is assigned here, so the shadow program keeps the default of
    // SurfaceMaterial.
    SurfaceMaterial tubes;
    setSpecularGrey(tubes, 0.5f);
    setRoughness(tubes, 0.8f);
    tubes.colourProgram = p.programs[18];
    s.group.parts[1] = {&meshSlot(6), tubes};
    SurfaceMaterial lamps = textured(p, 20, -1, 5, 0.0f);
    setEmissiveTexture(lamps, textureSetTexture(5, 3));
    s.group.parts[2] = {&meshSlot(7), lamps};
}

static Mat4 placed(Vec3 at, float yaw, float scale) {
    Mat4 m = toMatrix(RigidTransform{at, quatFromAxisAngle(yaw, 0.0f, 1.0f, 0.0f)});
    return scaleInPlace(m, scale);
}

// The swaying and glowing programs read the noise texture: the scene adds it to the item.
static void addNoise(DrawQueue* queue, int32_t item, TextureHandle noise) {
    // The index from queueAdd addresses the colour and the shadow list alike, so both entries of
    // one item get the same noise.
    appendUniform(queue->colour[item].uniforms, uniformTexture("_V", noise));
    appendUniform(queue->shadow[item].uniforms, uniformTexture("_V", noise));
}

// The same t goes to all three passes, so moving geometry and its shadow agree within a frame.
// Neither camera nor target may be null.
void TestScene::render(int32_t t, const CameraState* camera, const RenderTarget* target) {
    fog = {{0.2f, 0.5f, 0.8f}, density, volumetricIntensity, 0.6f};

    const Vec3 spotAt = {0.0f, 40.0f, 0.0f};
    const Vec3 sideAt = {22.0f, 9.0f, 18.0f};
    // A light shines along its local -z: +pi/2 about x turns that to +y, and -pi/2 turns it to -y,
    // straight down.
    const RigidTransform placements[kLightCount] = {
        {spotAt, spotUp ? quatFromAxisAngle(kPi / 2.0f, 1.0f, 0.0f, 0.0f)
                        : quatFromAxisAngle(-kPi / 2.0f, 1.0f, 0.0f, 0.0f)},
        {sideAt, lookAlong(Vec3{0.0f, 3.0f, 0.0f} - sideAt)},
        rigidIdentity(), rigidIdentity(), rigidIdentity()};
    const Vec3 off = {0.0f, 0.0f, 0.0f};
    // A light that is switched off keeps its slot with a black colour, so the parallel arrays stay
    // aligned by light index.
    const Vec3 colours[kLightCount] = {spotOn ? Vec3{1.0f, 0.9f, 0.75f} * 90.0f : off,
                                       sideOn ? Vec3{0.5f, 0.7f, 1.0f} * 30.0f : off, off, off, off};
    const float cones[kLightCount] = {spotCone, 0.7f, 1.0f, 1.0f, 1.0f};
    const LightKind kinds[kLightCount] = {LightKind::Spot, LightKind::Lamp, LightKind::Spot,
                                          LightKind::Spot, LightKind::Spot};
    lights.ambient = {0.01f, 0.012f, 0.02f};
    setLights(lights, placements, colours, cones, kinds);

    // The queue outlives the call, so it is emptied first; otherwise the items of the previous
    // frame would pile up.
    queueReset(queue);
    queueAdd(queue, floor, meshSlot(19), mat4Identity());
    queueAdd(queue, pole, meshSlot(4), placed({-2.0f, 0.0f, 14.0f}, 0.5f, 1.0f));
    queueAdd(queue, column, meshSlot(35), placed({0.0f, 0.0f, 0.0f}, 0.0f, 1.0f));
    addNoise(queue, queueAdd(queue, pedestal, meshSlot(9), placed({-9.0f, 0.0f, -7.0f}, 0.3f, 0.5f)),
             noise);
    queueAdd(queue, hull, meshSlot(1), placed({14.0f, 0.0f, -22.0f}, 0.8f, 0.5f));
    addNoise(queue, queueAdd(queue, plants, meshSlot(17), placed({-6.0f, 0.0f, 8.0f}, 0.0f, 3.0f)),
             noise);
    drawObjectGroup(group, {4.0f, 3.0f, 1.5f}, queue, placed({6.5f, 3.0f, 9.0f}, -0.6f, 1.0f));

    // The variable is looked up once per process, on the first render, and any value turns timing
    // on, even an empty one.
    static const bool timing = std::getenv("NOCTIL_TEST_TIMING") != nullptr;
    auto mark = [&](const char* what) {
        // This is kept between calls, so from the second frame on "start" reports the time since
        // the last mark of the frame before.
        static auto last = std::chrono::steady_clock::now();
        if (!timing) return;
        // GL commands run asynchronously; waiting for them here charges their cost to the pass
        // just marked. Untimed runs return earlier and don't stall.
        gl.glFinish();
        auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "  %s %.3f s\n", what, std::chrono::duration<double>(now - last).count());
        last = now;
    };
    mark("start");
    const float nears[kLightCount] = {10.0f, 2.0f, 1.0f, 1.0f, 1.0f};
    const float fars[kLightCount] = {60.0f, 80.0f, 10.0f, 10.0f, 10.0f};
    renderShadowMaps(*shadowMaps, queue, t, lights, nears, fars, 2);
    mark("shadows");

    // Both sides are converted first, because integer division would turn 160 by 90 into 1 instead
    // of 1.78.
    const float aspect = static_cast<float>(target->width) / static_cast<float>(target->height);
    const CameraMatrices view = buildCameraMatrices(*camera, aspect, 0.5f, 400.0f);
    // The background is half the square of each fog channel: 0.2, 0.5 and 0.8 give 0.02, 0.125 and
    // 0.32.
    clearTarget(device, *target, 0.5f * fog.colour.x * fog.colour.x, 0.5f * fog.colour.y * fog.colour.y,
                0.5f * fog.colour.z * fog.colour.z);
    queueDraw(queue, t, *target, kStateOpaque, view, nullptr, lights, fog, false);
    mark("colour");
    // This pass takes the main depth, so it follows the opaque draw. Its 400 repeats the far
    // distance given to buildCameraMatrices; change the two together.
    renderVolumetric(lights, *volumetric, t, *target, mainDepth, view, 400.0f, fog);
    mark("volumetric");
}
