// Scene 5's rules without a GPU: the group and its lamps until 200 s, the still and the shaking
// camera, the spots, the medium and the motes.
#include <gtest/gtest.h>

#include <cmath>

#include "city_fixture.h"
#include "mesh/spline.h"
#include "render/scenes/city.h"
#include "render/scenes/surface.h"

namespace {

class CitySceneRules : public MarkedTables {
protected:
    void SetUp() override {
        MarkedTables::SetUp();
        buildStaticSplines();
        scene = new CityScene();
        scene->queue = queue;
        initCityContent(*scene, programs);
    }
    void TearDown() override {
        delete scene;
        MarkedTables::TearDown();
    }
    CityScene* scene = nullptr;
};

TEST_F(CitySceneRules, GroupDrawnUntilTwoHundredSecondsThenGone) {
    const int32_t t = 199999;
    const RigidTransform g = cityGroupPlacement(t);
    queueCityScene(*scene, t, g);
    const int32_t withGroup = queue->count;
    // Terrain first, then the city, then the three parts of the group at its placement.
    EXPECT_EQ(slotOf(0), 26);
    EXPECT_EQ(textureSetOf(0), 8);
    EXPECT_FLOAT_EQ(translationOf(queue->models[0]).x, -400.0f);
    const int32_t parts[3] = {5, 6, 7};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t item = withGroup - 3 + i;
        EXPECT_EQ(slotOf(item), parts[i]);
        EXPECT_TRUE(samePlacement(queue->models[item], g));
    }
    // The group's emissive colour is the lamps' colour (spline 26).
    const Uniform* emissive = uniformOf(withGroup - 1, "_o");
    ASSERT_NE(emissive, nullptr);
    const Vec3 lamp = evaluateColour(staticSpline(26), static_cast<float>(t));
    EXPECT_FLOAT_EQ(emissive->value.f[0], lamp.x);
    EXPECT_FLOAT_EQ(emissive->value.f[2], lamp.z);

    queueCityScene(*scene, 200000, cityGroupPlacement(200000));
    EXPECT_EQ(queue->count, withGroup - 3);
    EXPECT_TRUE(itemsOfSlot(5).empty());
    EXPECT_TRUE(itemsOfSlot(7).empty());
}

TEST(CityCamera, StillBeforeTwoHundredSecondsShakenFromThen) {
    const CameraState camera = {{365.5f, 80.0f, 42.75f}, normalize(Quat{0.06f, 0.31f, 0.0f, 0.85f}), 0.52f};
    for (int32_t t : {0, 129000, 199000, 199999}) {
        const CameraState c = cityCamera(camera, t);
        EXPECT_EQ(c.position.x, camera.position.x) << t;
        EXPECT_EQ(c.rotation.x, camera.rotation.x) << t;
        EXPECT_EQ(c.rotation.w, camera.rotation.w) << t;
    }
    // The shake is a small turn about (1, 0.5, 0) by a noise of 0.01 t: the noise is zero on its
    // lattice (t a multiple of 100, 200000 among them) and moves the camera between.
    int32_t moved = 0;
    for (int32_t t = 200001; t < 206000; t += 250) {
        const CameraState c = cityCamera(camera, t);
        EXPECT_EQ(c.position.y, camera.position.y);  // turned in place
        const float d = std::fabs(dot(c.rotation, camera.rotation));
        EXPECT_GT(d, 0.99999f) << t;  // at most a few thousandths of a radian
        if (c.rotation.x != camera.rotation.x || c.rotation.y != camera.rotation.y) ++moved;
    }
    EXPECT_GT(moved, 10);
}

TEST(CityLights, LampsOnTheGroupAndTwoSpots) {
    buildStaticSplines();
    LightSet lights = {};
    const int32_t t = 120000;
    const RigidTransform g = cityGroupPlacement(t);
    setCityLights(lights, t, g);
    EXPECT_EQ(lights.ambient.x, 0.0f);
    for (int i = 0; i < 3; ++i) {
        RigidTransform expected = g;
        compose(expected, objectGroupLamp(i));
        EXPECT_NEAR(lights.lights[i].placement.translation.x, expected.translation.x, 1e-4f);
        EXPECT_NEAR(lights.lights[i].placement.translation.y, expected.translation.y, 1e-4f);
        EXPECT_EQ(lights.lights[i].kind, LightKind::Lamp);
    }
    EXPECT_FLOAT_EQ(lights.lights[0].coneAngle, kLampConeA);
    EXPECT_FLOAT_EQ(lights.lights[1].coneAngle, kLampConeSide);
    // Lamps B and C share cone and colour.
    EXPECT_FLOAT_EQ(lights.lights[1].colour.x, lights.lights[2].colour.x);
    // Light 4 looks straight down at the city's centre from 150 units up.
    const Light& top = lights.lights[4];
    EXPECT_FLOAT_EQ(top.placement.translation.x, 350.0f);
    EXPECT_FLOAT_EQ(top.placement.translation.y, 150.0f);
    const Vec3 down = rotate(top.placement.rotation, {0.0f, 0.0f, -1.0f});
    EXPECT_NEAR(down.y, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(lights.lights[3].placement.translation.x, 480.0f);
    EXPECT_EQ(lights.lights[3].kind, LightKind::Spot);
    EXPECT_FLOAT_EQ(lights.lights[3].coneAngle, 0.43633232f);
    EXPECT_LT(rotate(lights.lights[3].placement.rotation, {0.0f, 0.0f, -1.0f}).y, 0.0f);
}

TEST(CityMedia, FogFromSplineTwentyThreeAndMotesThatSinkLate) {
    buildStaticSplines();
    const int32_t t = 50000;
    const FogParams fog = cityMedia(t);
    const Vec4 key = evaluateVec4(staticSpline(23), static_cast<float>(t));
    EXPECT_FLOAT_EQ(fog.colour.y, key.y);
    EXPECT_FLOAT_EQ(fog.density, key.w * key.w);
    EXPECT_FLOAT_EQ(fog.volumetricIntensity, 0.05f);
    EXPECT_FLOAT_EQ(fog.phaseG, 0.8f);

    ParticleSystem motes;
    prepareCityMotes(motes, 199999, nullptr);
    EXPECT_FLOAT_EQ(motes.rise, 0.001f);
    EXPECT_FLOAT_EQ(motes.extent.x, 50.0f);
    EXPECT_FLOAT_EQ(motes.extent.y, 16.0f);
    const Vec3 centre = evaluateVec3(staticSpline(27), 199999.0f);
    EXPECT_FLOAT_EQ(motes.centre.z, centre.z);
    prepareCityMotes(motes, 200000, nullptr);
    EXPECT_FLOAT_EQ(motes.rise, -0.05f);
}

}  // namespace
