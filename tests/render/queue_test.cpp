// Surface materials and their uniforms, the frustum cull, the cone normalisation of lights and
// the streak levels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/memory.h"
#include "render/frame.h"
#include "render/lights.h"
#include "render/loader.h"
#include "render/post.h"
#include "render/queue.h"

namespace {

// Runs the CPU side of the renderer and compares returned values and filled structs with numbers
// worked out by hand; no test here draws anything. For materials, setters change flags and values,
// appendSurfaceUniforms turns them into an ordered list, and this helper reduces that list to its
// names. The light tests go the same way, from plain inputs to the structs that later decisions
// read. The tests are independent except for the global texture set table, which one of them
// overwrites.
std::vector<std::string> uniformNames(const SurfaceMaterial& m) {
    Uniform items[kUniformListCapacity];
    UniformList list = {0, items};
    appendSurfaceUniforms(list, m);
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.count; ++i) names.push_back(list.items[i].name);
    return names;
}

using Names = std::vector<std::string>;

TEST(SurfaceMaterial, NewIsZeroWithNoPrograms) {
    // There is no initialiser here, so the zeros checked below must come from the type's own
    // defaults.
    const SurfaceMaterial m;
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.colourProgram, kNoProgram);
    EXPECT_EQ(m.shadowProgram, kNoProgram);
    EXPECT_EQ(m.albedo.colour[0], 0.0f);
    EXPECT_EQ(m.roughness, 0.0f);
}

TEST(SurfaceMaterial, UniformsFollowTheFlags) {
    // Each handle encodes its place as 100 + 8 * set + slot, so the 124 expected below is 100 + 8
    // * 3 + 0. The table has to be filled before setTextureSet is called.
    for (int32_t s = 0; s < kTextureSetCount; ++s)
        for (int32_t k = 0; k < kTextureSetSlots; ++k) gTextureSets[s][k] = TextureHandle{100 + 8 * s + k};

    SurfaceMaterial plain;
    setAlbedoColour(plain, {0.6f, 0.05f, 0.0f});
    setSpecularGrey(plain, 0.02f);
    setRoughness(plain, 0.5f);
    // The comparison covers order as well as content.
    EXPECT_EQ(uniformNames(plain), (Names{"_n", "_j", "j_", "b_"}));

    SurfaceMaterial textured;
    setTextureSet(textured, TextureSetId::DetailTiles);
    // 0x3E is bits 1 to 5, with bit 0 clear.
    EXPECT_EQ(textured.flags, 0x3E);
    EXPECT_EQ(textured.albedo.texture.index, 124);
    EXPECT_EQ(textured.specular.texture.index, 125);
    EXPECT_EQ(textured.normalMap.index, 126);
    EXPECT_EQ(uniformNames(textured), (Names{"_n", "_l", "h_", "_N", "_Q"}));

    // Roughness from the value again: the specular texture keeps colour only.
    SurfaceMaterial rough = textured;
    setRoughness(rough, 0.3f);
    EXPECT_EQ(uniformNames(rough), (Names{"_n", "_l", "l_", "b_", "_N", "_Q"}));

    SurfaceMaterial glowing = textured;
    setEmissiveTexture(glowing, TextureHandle{7});
    setOpacity(glowing, 0.5f);
    // The complement is at least as wide as int, so the mask is cut back to 16 bits.
    glowing.flags &= static_cast<uint16_t>(~kSurfaceHeightMap);
    EXPECT_EQ(uniformNames(glowing), (Names{"_p", "_l", "h_", "_O", "_P"}));

    setAlbedoColour(glowing, {1.0f, 1.0f, 1.0f});
    setSpecularGrey(glowing, 0.5f);
    // Equality covers every bit: the plain colour and grey must clear the texture flags they
    // replace and leave these three alone.
    EXPECT_EQ(glowing.flags, kSurfaceEmissiveTexture | kSurfaceNormalMap | kSurfaceOpacity);
}

TEST(SurfaceMaterial, ValuesReachTheirUniforms) {
    SurfaceMaterial m;
    setAlbedoColour(m, {0.25f, 0.5f, 0.75f});
    setRoughness(m, 0.4f);
    Uniform items[kUniformListCapacity];
    UniformList list = {0, items};
    appendSurfaceUniforms(list, m);
    // Places follow the untextured order _n, _j, j_, b_, so the colour is at 1 and the roughness
    // at 3, although no specular value was set.
    EXPECT_EQ(list.items[1].components, 3);
    EXPECT_FLOAT_EQ(list.items[1].value.f[2], 0.75f);
    EXPECT_FLOAT_EQ(list.items[3].value.f[0], 0.4f);
}

// A camera at the origin looking down -z, 90 degrees, near 1, far 100.
Mat4 testViewProjection() {
    // With 90 degrees and aspect 1 the visible half width equals the depth. At z = -11 the left
    // plane is at x = -11, so a box reaching x = -9 is partly seen and one ending at x = -12 is
    // not.
    const CameraState c = {{0.0f, 0.0f, 0.0f}, quatIdentity(), kPi / 2.0f};
    return buildCameraMatrices(c, 1.0f, 1.0f, 100.0f).viewProjection;
}

TEST(FrustumCull, BoxesBehindOutsideOrStraddling) {
    const Mat4 vp = testViewProjection();
    const struct {
        const char* what;
        Vec3 min, max;
        bool drawn;
    } cases[] = {
        {"ahead", {-1, -1, -10}, {1, 1, -8}, true},
        {"behind the camera", {-1, -1, 5}, {1, 1, 8}, false},
        {"straddling the near plane", {-1, -1, -3}, {1, 1, 3}, true},
        {"straddling the left plane", {-30, -1, -11}, {-9, 1, -9}, true},
        {"left of the frustum", {-30, -1, -11}, {-12, 1, -9}, false},
        {"beyond the far plane", {-1, -1, -300}, {1, 1, -150}, false},
        {"enclosing the camera", {-500, -500, -500}, {500, 500, 500}, true},
    };
    // The enclosing box has no corner in view, as z = -500 is past the far plane and z = 500 is
    // behind the camera, so looking for a corner inside would wrongly drop it.
    for (const auto& c : cases) EXPECT_EQ(boxInFrustum(vp, c.min, c.max), c.drawn) << c.what;
    // The model matrix moves the box: behind the camera after a translation of +20 in z.
    const Mat4 moved = vp * mat4Translation(0.0f, 0.0f, 20.0f);
    EXPECT_FALSE(boxInFrustum(moved, {-1, -1, -10}, {1, 1, -8}));
}

// The pools blend the items they add; the next scene that fills those slots draws opaque.
TEST(DrawQueue, ABlendSetOnAnItemEndsWithIt) {
    DrawQueue* queue = createDrawQueue(nullptr);
    SurfaceMaterial surface;
    surface.colourProgram = ProgramHandle{3};
    surface.shadowProgram = ProgramHandle{4};
    const MeshSlot mesh = {};
    const BlendState over = {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_SRC_ALPHA,
                             GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    const int32_t blended = queueAdd(queue, surface, mesh, mat4Identity());
    // The blend goes on the queued item, not on the surface, so adding the same surface again must
    // not bring it back.
    queue->colour[blended].blend = over;
    queueReset(queue);
    const int32_t next = queueAdd(queue, surface, mesh, mat4Identity());
    // The blend checks mean something only if the second item reuses the first one's slot.
    ASSERT_EQ(next, blended);
    EXPECT_TRUE(queue->colour[next].blend == kBlendOff);
    EXPECT_TRUE(queue->shadow[next].blend == kBlendOff);
    EXPECT_EQ(queue->colour[next].program, ProgramHandle{3});
    // The memory goes back through heapFree rather than delete, so the destructor is run by hand
    // while the storage is still valid.
    queue->~DrawQueue();
    heapFree(queue);
}

TEST(Lights, ColourIsNormalisedByTheCone) {
    const RigidTransform p[kLightCount] = {rigidIdentity(), rigidIdentity(), rigidIdentity(),
                                           rigidIdentity(), rigidIdentity()};
    const Vec3 c[kLightCount] = {{1, 2, 3}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {2, 0, 0}};
    // These are full angles; the colour is scaled by 2 / (1 - cos(cone / 2)). For pi that is 2 /
    // (1 - 0) = 2, for 2 pi it is 2 / (1 + 1) = 1, and for pi / 3 about 14.9.
    const float cones[kLightCount] = {kPi, 2.0f * kPi, kPi / 3.0f, 1.0f, 0.5f};
    const LightKind kinds[kLightCount] = {LightKind::Spot, LightKind::Lamp, LightKind::Caustic,
                                          LightKind::Spot, LightKind::Lamp};
    LightSet set = {};
    setLights(set, p, c, cones, kinds);
    EXPECT_NEAR(set.lights[0].colour.z, 6.0f, 1e-5f);  // a half space doubles
    EXPECT_NEAR(set.lights[1].colour.x, 1.0f, 1e-5f);  // the whole sphere keeps
    const float narrow = 2.0f / (1.0f - std::cos(kPi / 6.0f));
    EXPECT_NEAR(set.lights[2].colour.y, narrow, 1e-3f);
    EXPECT_GT(narrow, 2.0f);
    EXPECT_EQ(set.lights[3].colour.x, 0.0f);  // off stays off
    EXPECT_EQ(set.lights[4].kind, LightKind::Lamp);
    EXPECT_FLOAT_EQ(set.lights[4].coneAngle, 0.5f);

    EXPECT_FALSE(lightCastsShadow(set.lights[0]));  // pi is not narrower than pi
    EXPECT_FALSE(lightCastsShadow(set.lights[1]));
    EXPECT_TRUE(lightCastsShadow(set.lights[2]));
    // Its cone of 1.0 is narrow enough, so the black colour alone rules the shadow out.
    EXPECT_FALSE(lightCastsShadow(set.lights[3]));  // off
}

TEST(Lights, LightCameraLooksAlongLocalMinusZWithTheConeAsFieldOfView) {
    Light light = {};
    // Turning -z by -90 degrees about x gives -y, so the light looks straight down.
    light.placement = {{0.0f, 10.0f, 0.0f}, quatFromAxisAngle(-kPi / 2.0f, 1.0f, 0.0f, 0.0f)};
    light.coneAngle = 1.0f;
    const CameraMatrices m = lightCamera(light, 1.0f, 50.0f);
    // A point straight below the light is in the centre of its map.
    const Vec4 below = m.viewProjection * Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(below.x / below.w, 0.0f, 1e-5f);
    EXPECT_NEAR(below.y / below.w, 0.0f, 1e-5f);
    // A point behind the light would also land in the centre after the divide; the sign of w tells
    // the two apart.
    EXPECT_GT(below.w, 0.0f);
    // The cone edge at the half angle reaches the edge of the map; aspect 1.
    const float r = 10.0f * std::tan(0.5f);
    const Vec4 edge = m.viewProjection * Vec4{r, 0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(std::fabs(edge.x / edge.w), 1.0f, 1e-4f);
    // Looking down, world z runs along the map's vertical axis; fabs leaves open which way is up.
    const Vec4 edgeZ = m.viewProjection * Vec4{0.0f, 0.0f, r, 1.0f};
    EXPECT_NEAR(std::fabs(edgeZ.y / edgeZ.w), 1.0f, 1e-4f);
}

TEST(Streaks, LevelsReachTheHalfWidth) {
    // The expected count is the smallest n, at least 1, with 4^n >= halfWidth: 256 = 4^4 gives 4,
    // 257 gives 5, and 1 still gives 1.
    const struct {
        int32_t halfWidth, levels;
    } cases[] = {{640, 5}, {1024, 5}, {1025, 6}, {256, 4}, {257, 5}, {4, 1}, {1, 1}, {80, 4}};
    for (const auto& c : cases) EXPECT_EQ(streakLevels(c.halfWidth), c.levels) << c.halfWidth;
}

}  // namespace
