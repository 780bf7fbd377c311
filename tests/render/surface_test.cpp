// Scene 1, the water surface: its media, placements and water parameters over scene time, the
// mirrored and stretched cameras of the reflection and refraction passes, the passes a frame
// makes on each side of the surface, and frames of shots 0 to 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "gpu/gl_recorder.h"
#include "mesh/spline.h"
#include "render/frame.h"
#include "render/scenes/scene_helpers.h"
#include "render/scenes/surface.h"
#include "surface_fixture.h"
#include "test_scene.h"

namespace {

class SurfaceCurves : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildStaticSplines(); }
};

TEST_F(SurfaceCurves, AirIsClearAndTheWaterThickensAt29952) {
    const struct {
        int32_t t;
        float fourth;
    } cases[] = {{0, 0.12988281f}, {15000, 0.12988281f}, {29951, 0.12988281f},
                 {29952, 0.1796875f}, {51800, 0.1796875f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const WaterMedia m = surfaceMedia(c.t);
        EXPECT_NEAR(m.above.colour.x, 0.19921875f, 1e-6f);
        EXPECT_NEAR(m.above.colour.y, 0.49609375f, 1e-6f);
        EXPECT_NEAR(m.above.colour.z, 0.796875f, 1e-6f);
        EXPECT_EQ(m.above.density, 0.0f);
        EXPECT_EQ(m.above.volumetricIntensity, 0.0f);
        EXPECT_EQ(m.above.phaseG, 0.0f);
        EXPECT_NEAR(m.below.colour.x, 0.171875f, 1e-6f);
        EXPECT_NEAR(m.below.colour.y, 0.484375f, 1e-6f);
        EXPECT_NEAR(m.below.colour.z, 0.796875f, 1e-6f);
        EXPECT_NEAR(m.below.density, c.fourth * c.fourth, 1e-7f);
        EXPECT_FLOAT_EQ(m.below.volumetricIntensity, 0.006f);
        EXPECT_FLOAT_EQ(m.below.phaseG, 0.8f);
    }
}

TEST_F(SurfaceCurves, ACameraExactlyOnTheSurfaceIsBelowIt) {
    const struct {
        float y;
        bool above;
    } cases[] = {{-4.09375f, false}, {-1e-6f, false}, {0.0f, false}, {-0.0f, false},
                 {1e-6f, true},      {10.0f, true}};
    for (const auto& c : cases) {
        const CameraState camera = {{3.0f, c.y, 7.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f};
        EXPECT_EQ(cameraAboveWater(camera), c.above) << c.y;
    }
}

TEST_F(SurfaceCurves, WaterParametersOverTime) {
    // The waves calm down when shot 1 starts.
    const Vec4 first = surfaceWaveParameters(5649), second = surfaceWaveParameters(5650);
    EXPECT_EQ(first.y, 1.0f);
    EXPECT_EQ(first.z, 40.0f);
    EXPECT_EQ(second.y, 0.25f);
    EXPECT_EQ(second.z, 90.0f);
    EXPECT_EQ(first.x, second.x);
    EXPECT_EQ(first.w, 0.2f);
    EXPECT_EQ(surfaceWaveParameters(0).z, 40.0f);
    EXPECT_EQ(surfaceWaveParameters(51800).z, 90.0f);

    // Rain in the first ten seconds over an area growing to radius 10 in the first second.
    const struct {
        int32_t t;
        float rain, radius;
    } cases[] = {{0, 0.0f, 0.0f},         {250, 0.5f, 2.5f},      {500, 1.0f, 5.0f},
                 {5000, 0.5394372f, 10.0f}, {10000, 0.0f, 10.0f}, {20000, 0.0f, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(surfaceRain(c.t), c.rain, 1e-5f);
        EXPECT_NEAR(surfaceRainRadius(c.t), c.radius, 1e-6f);
    }
}

TEST_F(SurfaceCurves, ClearColourOfAMediumSeenToTheFarPlane) {
    const FogParams air = {{0.2f, 0.5f, 0.8f}, 0.0f, 0.0f, 0.0f};
    const Vec3 a = fogClearColour(air, 1000.0f);
    EXPECT_FLOAT_EQ(a.x, 0.1f);
    EXPECT_FLOAT_EQ(a.z, 0.4f);
    const FogParams water = {{0.5f, 0.8f, 0.9f}, 0.001f, 0.0f, 0.0f};
    const Vec3 w = fogClearColour(water, 1000.0f);  // exponent 2
    EXPECT_NEAR(w.x, 0.125f, 1e-6f);
    EXPECT_NEAR(w.y, 0.32f, 1e-6f);
}

Vec3 along(const RigidTransform& r, Vec3 v) { return rotate(r.rotation, v); }

TEST_F(SurfaceCurves, TheVesselBobsThePoleTurnsAndTheGroupFallsIn) {
    // The float stays at the origin and tilts a little.
    const RigidTransform o = surfaceFloat(12345);
    EXPECT_EQ(length(o.translation), 0.0f);
    EXPECT_GT(along(o, {0.0f, 1.0f, 0.0f}).y, 0.998f);
    // The pole sits 3.5 across and 16 along the float and turns with spline 2.
    const RigidTransform pole = surfacePole(0);
    EXPECT_NEAR(pole.translation.x, 3.5f, 1e-5f);
    EXPECT_NEAR(pole.translation.z, 16.0f, 1e-5f);
    const Vec3 blade = along(surfacePole(0), {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(std::atan2(-blade.z, blade.x), kPi * 0.29882812f, 1e-4f);

    // Above the water until 22016 ms, then under it at once, down to -78.5.
    EXPECT_GT(surfaceGroup(21000).translation.y, 4.0f);
    EXPECT_GT(surfaceGroup(22016).translation.y, 0.6f);
    EXPECT_LT(surfaceGroup(22017).translation.y, 0.0f);
    EXPECT_NEAR(surfaceGroup(51712).translation.y, -78.5f, 1e-3f);
    const RigidTransform g = surfaceGroup(21632);
    EXPECT_NEAR(g.translation.x, 9.75f, 1e-4f);
    EXPECT_NEAR(g.translation.z, 15.8125f, 1e-4f);
    // Rocking until 21700, then straight, then turning to -1.2 rad between 30000 and 51400.
    EXPECT_LT(along(surfaceGroup(21699), {0.0f, 1.0f, 0.0f}).y, 1.0f - 1e-5f);
    EXPECT_EQ(dot(surfaceGroup(25000).rotation, Quat{0.0f, 0.0f, 0.0f, 1.0f}), 1.0f);
    const Vec3 x = along(surfaceGroup(51400), {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(std::atan2(-x.z, x.x), -1.2f, 1e-4f);
}

TEST_F(SurfaceCurves, TheLampsHangFromTheGroupAndShineForwards) {
    const Vec3 positions[3] = {{0.0f, -1.48f, 3.15f}, {-1.7f, 0.45f, 2.2f}, {1.7f, 0.45f, 2.2f}};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RigidTransform lamp = objectGroupLamp(i);
        EXPECT_EQ(lamp.translation.x, positions[i].x);
        EXPECT_EQ(lamp.translation.y, positions[i].y);
        const Vec3 d = along(lamp, {0.0f, 0.0f, -1.0f});
        EXPECT_GT(d.z, 0.9f);  // ahead of the group, a little down
        EXPECT_LT(d.y, 0.0f);
    }
    // The side lamps turn by R_x(a) x R_y(b), the turn about y applied first: R_y(b) takes the
    // forward axis (0, 0, -1) to (-sin b, 0, -cos b), R_x(a) then gives the direction below. Lamp B
    // on the left (b > 0) and lamp C on the right (b < 0) splay outwards.
    const float a = 3.4557521f;
    for (const auto& [lamp, b] : {std::pair{1, 0.0628319f}, std::pair{2, -0.0628319f}}) {
        SCOPED_TRACE(lamp);
        const Vec3 d = along(objectGroupLamp(lamp), {0.0f, 0.0f, -1.0f});
        EXPECT_NEAR(d.x, -std::sin(b), 1e-5f);
        EXPECT_NEAR(d.y, std::sin(a) * std::cos(b), 1e-5f);
        EXPECT_NEAR(d.z, -std::cos(a) * std::cos(b), 1e-5f);
        EXPECT_GT(d.x * objectGroupLamp(lamp).translation.x, 0.0f);
    }
}

// A view-space point of camera c for the world point p.
Vec3 viewOf(const CameraMatrices& c, Vec3 p) { return transformPoint(c.view, p); }
float planeSide(Vec4 g, Vec3 v) { return dot(Vec3{g.x, g.y, g.z}, v) - g.w; }

TEST_F(SurfaceCurves, MirroredAndStretchedCamerasAndTheirClipPlanes) {
    const CameraState state = {{4.0f, 6.0f, -20.0f}, normalize(Quat{-0.1f, 0.2f, 0.05f, 1.0f}), 1.0f};
    const CameraMatrices camera = buildCameraMatrices(state, 16.0f / 9.0f, 1.0f, 1000.0f);
    const CameraMatrices mirror = scaledCamera(camera, -1.0f);
    const CameraMatrices squeeze = scaledCamera(camera, 0.429184556f);
    const Vec3 points[] = {{1.0f, 2.0f, 3.0f}, {-7.0f, -0.5f, 12.0f}, {30.0f, 9.0f, -4.0f}};
    for (const Vec3& p : points) {
        SCOPED_TRACE(p.y);
        // The mirrored camera sees the world turned upside down at the water.
        const Vec3 a = viewOf(mirror, p), b = viewOf(camera, {p.x, -p.y, p.z});
        EXPECT_NEAR(length(a - b), 0.0f, 1e-4f);
        const Vec3 c = viewOf(squeeze, p), d = viewOf(camera, {p.x, 0.429184556f * p.y, p.z});
        EXPECT_NEAR(length(c - d), 0.0f, 1e-4f);
        // The planes keep the sign x y >= 0 side of the world as it is, for every camera.
        for (const CameraMatrices* m : {&camera, &mirror, &squeeze})
            for (float sign : {1.0f, -1.0f}) {
                const float side = planeSide(waterClipPlane(*m, sign), viewOf(*m, p));
                EXPECT_NEAR(side, sign * p.y, 1e-3f);
            }
    }
    // The mirror's eye is below the water when the camera is above it.
    EXPECT_NEAR(cameraPosition(mirror).y, -6.0f, 1e-4f);
    EXPECT_NEAR(cameraPosition(mirror).x, 4.0f, 1e-4f);
    EXPECT_NEAR(cameraPosition(squeeze).y, 6.0f / 0.429184556f, 1e-3f);
}

// ---- frames ---------------------------------------------------------------------------------

class SurfaceFrames : public ::testing::Test {
protected:
    void SetUp() override {
        BuiltShow& b = builtShow();
        show = b.show;
        device = b.device;
        scene = showScene<SurfaceScene>(1);
    }
    void TearDown() override { glRecorderStop(); }

    // The scene alone into the main target through a camera of our own, with GL calls recorded.
    void renderRecorded(int32_t t, const CameraState& camera) {
        const RenderTarget target = {show->mainFramebuffer, 0, 0, show->renderWidth,
                                     show->renderHeight};
        glRecorderStart();
        glRecorderClear();
        scene->render(t, &camera, &target);
        glRecorderStop();
    }
    int32_t usesOfProgram(int32_t slot) const {
        const GLuint name = device->programs.items[show->programs.programs[slot].index].program;
        int32_t n = 0;
        for (int32_t i = 0; i < glRecorderCount(); ++i) {
            const GlCall& c = glRecorderCall(i);
            if (!std::strcmp(glFunctionName(c.function), "glUseProgram") && c.integers[0] == name) ++n;
        }
        return n;
    }
    int32_t callsWith(const char* function, int64_t argument) const {
        int32_t n = 0;
        for (int32_t i = 0; i < glRecorderCount(); ++i) {
            const GlCall& c = glRecorderCall(i);
            if (!std::strcmp(glFunctionName(c.function), function) && c.integers[0] == argument) ++n;
        }
        return n;
    }

    Show* show = nullptr;
    GpuDevice* device = nullptr;
    SurfaceScene* scene = nullptr;
};

TEST_F(SurfaceFrames, ShotsZeroToTwoAreLitAndChange) {
    const int32_t times[] = {2500, 5650, 12000, 24000, 29400, 40000, 51199};
    for (int32_t t : times) expectLitFrame(renderShowFrame(t, false), "t = " + std::to_string(t));
    // The object group has sunk and lit its lamps.
    const Frame early = renderShowFrame(20000, false), late = renderShowFrame(40000, false);
    EXPECT_GT(meanDifference(early.window, late.window), 10.0);
}

TEST_F(SurfaceFrames, TheSunShinesDownOntoTheWaterAndTheLampsComeOnLate) {
    renderShowFrame(20000, false);
    const Light* l = scene->lights.lights;
    const Vec3 sun = rotate(l[0].placement.rotation, {0.0f, 0.0f, -1.0f});
    EXPECT_LT(sun.y, -0.7f);
    // It reaches the water near the scene.
    const float reach = -l[0].placement.translation.y / sun.y;
    const Vec3 hit = l[0].placement.translation + sun * reach;
    EXPECT_LT(length(Vec3{hit.x, 0.0f, hit.z}), 30.0f);
    // The deep light looks up.
    EXPECT_GT(rotate(l[1].placement.rotation, {0.0f, 0.0f, -1.0f}).y, 0.99f);
    for (int i = 2; i < 5; ++i) EXPECT_FALSE(lightIsOn(l[i])) << i;
    renderShowFrame(45000, false);
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(lightIsOn(l[i])) << i;
        EXPECT_EQ(l[i].kind, LightKind::Lamp);
    }
}

TEST_F(SurfaceFrames, PassesOnEachSideOfTheSurface) {
    const Vec3 dir = normalize(Vec3{-0.2f, -0.3f, 1.0f});
    const CameraState above = {{9.9f, 6.0f, 0.0f}, lookAlong(dir), 1.0f};
    const CameraState below = {{9.9f, -6.0f, 0.0f}, lookAlong({-dir.x, -dir.y, dir.z}), 1.0f};
    const CameraState onTheSurface = {{9.9f, 0.0f, 0.0f}, lookAlong(dir), 1.0f};

    for (const CameraState* camera : {&above, &below, &onTheSurface}) {
        const bool isAbove = camera == &above;
        SCOPED_TRACE(isAbove ? "above" : "below");
        resetDeviceCache(device);
        renderRecorded(12000, *camera);
        EXPECT_EQ(scene->above, isAbove);
        // The reflection culls front faces; both side passes clip at the surface.
        EXPECT_GE(callsWith("glCullFace", GL_FRONT), 1);
        EXPECT_GE(callsWith("glEnable", GL_CLIP_DISTANCE0), 1);
        // From below the refraction pass starts with the sky.
        EXPECT_EQ(usesOfProgram(12), isAbove ? 0 : 1);
        EXPECT_EQ(usesOfProgram(13), 1);  // the water
        EXPECT_EQ(scene->fog.density, isAbove ? 0.0f : surfaceMedia(12000).below.density);
        const Frame f = {readPixels(device, show->mainFramebuffer, kTestWidth, kTestHeight),
                         readSceneColour()};
        saveFrame(std::string("surface_side_") + (isAbove ? "above" : "below"), f.window,
                  kTestWidth, kTestHeight);
        expectLitFrame(f, "main target");
    }
}

// From below, within the critical angle the water shows the sky of the refraction pass, six times
// spline 1 at the zenith, which the tone curve turns white; beyond it the surface mirrors the dark
// deep water with the blue-green glow of grazing views.
TEST_F(SurfaceFrames, FromBelowTheSkyShowsInsideTheCriticalAngleOnly) {
    const int32_t t = 12000;  // no rain, calm waves, the group still above the water
    const Vec3 eye = {40.0f, -3.0f, 40.0f};  // clear of the vessel and the group
    const FogParams water = surfaceMedia(t).below;
    const Vec3 zenith = evaluateColour(staticSpline(1), static_cast<float>(t)) * 6.0f;
    const size_t centre = (static_cast<size_t>(kTestHeight / 2) * kTestWidth + kTestWidth / 2) * 4;

    renderRecorded(t, {eye, lookAlong({0.0f, 1.0f, 0.0f}), 0.5f});
    std::vector<float> up = readSceneColour();
    const float sky[3] = {zenith.x, zenith.y, zenith.z};
    const float fog[3] = {water.colour.x, water.colour.y, water.colour.z};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // Fresnel of 0.02 at normal incidence, three units of water.
        const float expected = sky[c] * 0.98f * std::pow(fog[c], water.density * 3.0f);
        EXPECT_NEAR(up[centre + c], expected, 0.1f * expected);
    }
    EXPECT_GT(up[centre], 1.12f);  // white after the exposure of 10 and the white point 11.2

    // 70 degrees from the normal: totally reflected.
    renderRecorded(t, {eye, lookAlong({0.7f, 0.34f, 0.7f}), 0.5f});
    std::vector<float> grazing = readSceneColour();
    EXPECT_LT(grazing[centre + 2], 0.05f * up[centre + 2]);
    EXPECT_GT(grazing[centre + 1], grazing[centre]);  // the glow is blue-green
    EXPECT_GT(grazing[centre + 1], 0.0f);
}

TEST_F(SurfaceFrames, BubblesAreDrawnUntil30000) {
    const CameraState camera = {{9.9f, -6.0f, 0.0f}, lookAlong({0.0f, 0.2f, 1.0f}), 1.0f};
    renderRecorded(29999, camera);
    EXPECT_EQ(glRecorderCountOf("glDrawArraysInstanced"), 1);
    EXPECT_EQ(usesOfProgram(11), 1);
    renderRecorded(30000, camera);
    EXPECT_EQ(glRecorderCountOf("glDrawArraysInstanced"), 0);
    // The bubbles still move on: their clock follows the scene.
    EXPECT_GT(scene->particles.lastTime, 30000);
}

TEST_F(SurfaceFrames, MatchStoredReferences) {
    for (int32_t t : {3000, 23000, 42000}) {
        SCOPED_TRACE(t);
        expectMatchesReference(renderShowFrame(t), "surface_" + std::to_string(t));
    }
}

}  // namespace
