// The GPU layer's tables and records that need no GL: the handle types, the format table,
// quality-scaled sizes, the 8-bit conversion of generated images, uniform values, the standard
// uniform sets and the material's copy rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/memory.h"
#include "core/task_pool.h"
#include "gpu/draw.h"
#include "gpu/program.h"
#include "gpu/texture.h"

namespace {

// Handles of one kind are not another kind, and no number becomes a handle without being named
// one (nor the other way round), so swapped arguments do not compile.
static_assert(!std::is_convertible_v<TextureHandle, FramebufferHandle>);
static_assert(!std::is_convertible_v<VertexBufferHandle, ProgramHandle>);
// These traits look at implicit conversion only. Spelling the type out, as in TextureHandle{10},
// still works and is how the tests make handles.
static_assert(!std::is_convertible_v<int32_t, TextureHandle>);
static_assert(!std::is_convertible_v<TextureHandle, int32_t>);
// Asks the compiler whether such a call would be valid, without making it: neither another handle
// kind nor a bare number may stand in for the texture.
static_assert(!std::is_invocable_v<decltype(bindTextureToUnit), GpuDevice*, int32_t,
                                   FramebufferHandle>);
static_assert(!std::is_invocable_v<decltype(bindTextureToUnit), GpuDevice*, int32_t, int32_t>);
// The handles stay plain words in the records that hold them (tables, unions, copies by memcpy).
static_assert(std::is_trivially_copyable_v<TextureHandle> && sizeof(TextureHandle) == 4);

TEST(TextureFormatTable, MatchesTheSixteenRows) {
    // Each row gives internal format, pixel format and pixel type. The comparison goes by
    // position, so reordering kTextureFormats fails here even if its contents stay the same.
    const TextureFormat expected[16] = {
        {0x1901, 0x1901, 0x1401},  // stencil index
        {0x1902, 0x1902, 0x1401},  // depth component
        {0x84F9, 0x84F9, 0x84FA},  // depth stencil, 24_8
        {0x8229, 0x1903, 0x1401},  // R8
        {0x822B, 0x8227, 0x1401},  // RG8
        {0x8057, 0x1908, 0x8034},  // RGB5_A1, 5_5_5_1
        {0x8058, 0x1908, 0x1401},  // RGBA8
        {0x805B, 0x1908, 0x1401},  // RGBA16 with unsigned bytes
        {0x822D, 0x1903, 0x1406},  // R16F
        {0x822F, 0x8227, 0x1406},  // RG16F
        {0x881A, 0x1908, 0x1406},  // RGBA16F
        {0x822E, 0x1903, 0x1406},  // R32F
        {0x8230, 0x8227, 0x1406},  // RG32F
        {0x8814, 0x1908, 0x1406},  // RGBA32F
        {0x8C3A, 0x1907, 0x8C3B},  // R11F_G11F_B10F, 10F_11F_11F_REV
        {0x84EE, 0x1908, 0},       // compressed RGBA, no type
    };
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kTextureFormats[i].internalFormat, expected[i].internalFormat);
        EXPECT_EQ(kTextureFormats[i].pixelFormat, expected[i].pixelFormat);
        EXPECT_EQ(kTextureFormats[i].pixelType, expected[i].pixelType);
    }
}

// The size is multiplied by the second argument and divided by the third: 512 * 1 / 2 = 256. For 1
// * 1 / 2 integer division gives 0, which is raised to 1.
TEST(ScaledSize, NeverBelowOneAndInIntegers) {
    EXPECT_EQ(scaledSize(512, 2, 1), 1024);
    EXPECT_EQ(scaledSize(512, 1, 2), 256);
    EXPECT_EQ(scaledSize(1, 1, 2), 1);  // never below one
    EXPECT_EQ(scaledSize(3, 1, 2), 1);  // integer division
}

TEST(ConvertTexels, FloorsSaturatedValuesAndZeroesMissingChannels) {
    // Two texels of six channels; output B takes channels 4..5 only.
    float pixels[12] = {-1.0f, 0.0f, 0.5f, 0.999f, 1.0f, 2.0f,  //
                        0.25f, 0.75f, 1.0f, 0.1f, 0.00392f, 0.0039216f};
    // Two texels wide, one high, six floats per texel, so the second texel starts at pixels[6].
    TextureImage image = {2, 1, 6, pixels};
    uint8_t rgba[8];
    // Takes four channels from channel 0. 0.5 * 255 = 127.5 becomes 127 and 0.999 * 255 = 254.7
    // becomes 254, so values are cut off and not rounded. -1 is clamped to 0.
    convertTexels(image, 0, 4, rgba);
    const uint8_t a[8] = {0, 0, 127, 254, 63, 191, 255, 25};
    EXPECT_EQ(0, std::memcmp(rgba, a, 8));
    // Two channels from channel 4 still fill four bytes per texel. The input 2.0 saturates to 255,
    // and both missing channels, alpha included, are written as 0 over the bytes of the first
    // call.
    convertTexels(image, 4, 2, rgba);
    const uint8_t b[8] = {255, 255, 0, 0, 0, 1, 0, 0};  // 0.00392 * 255 < 1; alpha 0
    EXPECT_EQ(0, std::memcmp(rgba, b, 8));
}

// The byte conversion skips the library floor: it must give floor(saturate(s) * 255) for every
// value, in particular just below, at and just above each step k / 255.
TEST(ConvertTexels, ByteIsTheFlooredSaturatedValueAtEveryStep) {
    // The plain reference formula. It is not used for NaN, which passes both comparisons and has
    // no defined conversion to a byte.
    auto floored = [](float s) {
        const float t = s <= 0.0f ? 0.0f : s >= 1.0f ? 1.0f : s;
        return static_cast<uint8_t>(std::floor(t * 255.0f));
    };
    std::vector<float> values = {-0.0f, -1e-30f, 1e-40f, 1e-30f, 0.99999994f, 1.0f, 1.0000001f,
                                 1e30f, -1e30f, INFINITY, -INFINITY};
    // Adds three values for each of the 256 steps. The targets -1 and 2 lie outside the range, so
    // the neighbours of 0 and 1 also fall on the correct side, just below 0 and just above 1.
    for (int32_t k = 0; k <= 255; ++k) {
        const float step = static_cast<float>(k) / 255.0f;
        values.insert(values.end(), {std::nextafter(step, -1.0f), step, std::nextafter(step, 2.0f)});
    }
    for (float s : values) EXPECT_EQ(convertedTexel(s), floored(s)) << s;
    // NaN has a fixed result of its own, 0, checked apart from the reference.
    EXPECT_EQ(convertedTexel(NAN), 0);
}

// Converted by rows on any number of workers, each output holds its channels of every row.
TEST(ConvertTexels, SetByRowsSameAsTheWholeImageAtOnce) {
    // Eleven rows do not divide evenly among 3 workers, and 16 workers are more than there are
    // rows, so uneven and empty shares are both covered.
    const int32_t w = 7, h = 11, channels = 12;
    std::vector<float> pixels(static_cast<size_t>(w) * h * channels);
    // The values run from 0 to 100 / 90, about 1.11, so some of them need saturating.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>((i * 37) % 101) / 90.0f;
    const TextureImage image = {w, h, channels, pixels.data()};
    // The call below asks for three outputs, so the fourth count must be ignored. The first three
    // use 4 + 4 + 3 = 11 of the 12 channels.
    const int32_t counts[kMaxSetOutputs] = {4, 4, 3, 4};
    for (int32_t workers : {1, 3, 16}) {
        ConvertedTextureSet set = convertTextureSet(image, counts, 3, TaskPool{workers});
        ASSERT_EQ(set.outputCount, 3);
        int32_t offset = 0;
        for (int32_t i = 0; i < 3; ++i) {
            // Each output has four bytes per texel, even the one that takes three channels.
            std::vector<uint8_t> whole(static_cast<size_t>(w) * h * 4);
            convertTexels(image, offset, counts[i], whole.data());
            EXPECT_EQ(std::memcmp(set.pixels[i], whole.data(), whole.size()), 0)
                << "output " << i << " on " << workers;
            // Outputs take consecutive channels, so they start at channels 0, 4 and 8.
            offset += counts[i];
            // The converted buffers belong to the caller, who frees each one with heapFree.
            heapFree(set.pixels[i]);
        }
    }
}

TEST(UniformValues, UnusedWordsAreZero) {
    Uniform v = uniformVec3("_A", 1.0f, 2.0f, 3.0f);
    EXPECT_STREQ(v.name, "_A");
    EXPECT_EQ(v.components, 3);
    EXPECT_EQ(v.kind, UniformKind::Float);
    EXPECT_EQ(v.value.f[0], 1.0f);
    EXPECT_EQ(v.value.f[2], 3.0f);
    // Reads the same storage through its integer view, so the unused words must be zero bit for
    // bit.
    for (int w = 3; w < 16; ++w) EXPECT_EQ(v.value.i[w], 0) << w;

    Uniform h = uniformIvec2("_h", 64, -3);
    EXPECT_EQ(h.kind, UniformKind::Int);
    EXPECT_EQ(h.components, 2);
    EXPECT_EQ(h.value.i[1], -3);
    for (int w = 2; w < 16; ++w) EXPECT_EQ(h.value.i[w], 0) << w;

    Uniform t = uniformTexture("s_", kNoTexture);
    EXPECT_EQ(t.kind, UniformKind::Texture);
    // A texture uniform stores the handle's index in word 0, so no texture appears as -1.
    EXPECT_EQ(t.value.i[0], -1);
    for (int w = 1; w < 16; ++w) EXPECT_EQ(t.value.i[w], 0) << w;

    Mat4 m = mat4Translation(1, 2, 3);
    Uniform u = uniformMatrix("_K", m);
    EXPECT_EQ(u.components, 16);
    EXPECT_EQ(0, std::memcmp(u.value.f, m.m, 64));
}

// Returns the first entry with this name, or nullptr if there is none. The light test relies on
// nullptr to show that a uniform was left out.
const Uniform* find(const UniformList& list, const char* name) {
    for (int32_t i = 0; i < list.count; ++i)
        if (std::strcmp(list.items[i].name, name) == 0) return &list.items[i];
    return nullptr;
}

// Gives each test its own list and releases it afterwards, so the counts below include only what
// that test appended.
class UniformSetTest : public ::testing::Test {
protected:
    void SetUp() override { arrayCreate(list, kUniformListCapacity); }
    void TearDown() override { arrayRelease(list); }
    UniformList list;
};

TEST_F(UniformSetTest, TimeAndTargetSize) {
    appendTimeUniforms(list, 1500);
    appendTargetSizeUniforms(list, 320, 200);
    ASSERT_EQ(list.count, 4);
    // The time goes in as whole milliseconds and comes out in seconds: 1500 gives 1.5.
    EXPECT_FLOAT_EQ(find(list, "A_")->value.f[0], 1.5f);
    EXPECT_EQ(find(list, "a_")->value.f[1], 200.0f);
    EXPECT_FLOAT_EQ(find(list, "_z")->value.f[0], 1.0f / 320.0f);
    EXPECT_EQ(find(list, "_f")->value.f[1], 0.5f);
}

TEST_F(UniformSetTest, ObjectCameraGivesNearAndFarFromTheProjection) {
    CameraMatrices camera;
    camera.world = mat4Translation(4, 5, 6);
    camera.view = rigidInverse(camera.world);
    // Near 0.5 and far 300 enter only through this matrix, because CameraMatrices is given nothing
    // else to take them from.
    camera.projection = mat4Perspective(1.0f, 1.5f, 0.5f, 300.0f);
    camera.viewProjection = camera.projection * camera.view;
    Mat4 model = mat4Scaling(2, 2, 2);
    appendObjectCameraUniforms(list, camera, model);
    const char* order[] = {"_K", "G_", "_U", "_L", "L_", "K_", "_e"};
    ASSERT_EQ(list.count, 7);
    // The order is checked as well as the names, so moving an append call inside the function
    // fails here.
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(list.items[i].name, order[i]);
    EXPECT_NEAR(find(list, "L_")->value.f[0], 0.5f, 1e-4f);
    // The tolerance is wider than for the near distance but similar in proportion: 0.05 in 300 and
    // 0.0001 in 0.5 are both about two parts in ten thousand.
    EXPECT_NEAR(find(list, "K_")->value.f[0], 300.0f, 0.05f);
    EXPECT_EQ(find(list, "_e")->value.f[2], 6.0f);
    Mat4 viewModel = camera.view * model;
    // A byte comparison, so the function must multiply view by model in this order. Even a product
    // that differs only by rounding would fail.
    EXPECT_EQ(0, std::memcmp(find(list, "_L")->value.f, viewModel.m, 64));
}

TEST_F(UniformSetTest, ScreenCameraCarriesTheInverseViewProjection) {
    CameraMatrices camera;
    camera.world = mat4Translation(1, 2, 3);
    camera.view = rigidInverse(camera.world);
    camera.projection = mat4Perspective(0.8f, 1.0f, 1.0f, 100.0f);
    camera.viewProjection = camera.projection * camera.view;
    appendScreenCameraUniforms(list, camera);
    ASSERT_EQ(list.count, 4);
    // The uniform's sixteen floats are read as a matrix. Multiplying by the original must give the
    // identity, within 1e-4 since inverting rounds.
    Mat4 back = camera.viewProjection * *reinterpret_cast<const Mat4*>(find(list, "_y")->value.f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], kMat4Identity.m[i], 1e-4f) << i;
    Mat4 quad = mat4ScreenQuad();
    EXPECT_EQ(0, std::memcmp(find(list, "_U")->value.f, quad.m, 64));
    EXPECT_EQ(0, std::memcmp(find(list, "_L")->value.f, kMat4Identity.m, 64));
}

TEST_F(UniformSetTest, UnlitLightGetsNoShadowMatrixButKeepsItsMap) {
    // Zeroed lights are black, which is what counts as unlit. Only lights 1 and 3 get a colour
    // below, although all five get a placement, a cone angle and a kind.
    Light lights[kLightCount] = {};
    for (int i = 0; i < kLightCount; ++i) {
        lights[i].placement = rigidFromTranslation({float(i), 1.0f, 2.0f});
        lights[i].coneAngle = 1.0f;
        lights[i].kind = static_cast<LightKind>(i % 3);
    }
    lights[1].colour = {1.0f, 0.5f, 0.25f};
    lights[3].colour = {0.0f, 0.0f, 2.0f};
    CameraMatrices cameras[kLightCount] = {};
    // Each camera gets a different translation, so a matrix taken from the wrong light would show
    // up.
    for (int i = 0; i < kLightCount; ++i) cameras[i].viewProjection = mat4Translation(float(i), 0, 0);
    const TextureHandle maps[kLightCount] = {TextureHandle{10}, TextureHandle{11}, TextureHandle{12},
                                             TextureHandle{13}, TextureHandle{14}};
    Mat4 m = mat4Scaling(3, 3, 3);
    appendLightUniforms(list, {0.1f, 0.2f, 0.3f}, lights, cameras, maps, m);

    EXPECT_STREQ(list.items[0].name, "_b");
    // One shared value, four for each of the five lights, a shadow matrix for each of the two lit
    // lights and five maps: 28 in all.
    EXPECT_EQ(list.count, 1 + 5 * 4 + 2 + 5);
    for (const char* name : {"_E[0]", "_B[2]", "_C[4]", "_F[0]", "_E[3]"}) EXPECT_NE(find(list, name), nullptr) << name;
    for (const char* name : {"_J[0]", "_J[2]", "_J[4]"}) EXPECT_EQ(find(list, name), nullptr) << name;
    // Each light's own map, on or off, so a sampler never reads another draw's texture.
    for (int i = 0; i < kLightCount; ++i) {
        const std::string name = "e_[" + std::to_string(i) + "]";
        ASSERT_NE(find(list, name.c_str()), nullptr) << name;
        EXPECT_EQ(find(list, name.c_str())->kind, UniformKind::Texture) << name;
        EXPECT_EQ(find(list, name.c_str())->value.i[0], maps[i].index) << name;
    }
    ASSERT_NE(find(list, "_J[3]"), nullptr);
    // The model matrix stands on the right and so applies first, before the light's view
    // projection.
    Mat4 j3 = cameras[3].viewProjection * m;
    EXPECT_EQ(0, std::memcmp(find(list, "_J[3]")->value.f, j3.m, 64));
    EXPECT_EQ(find(list, "_E[2]")->value.f[0], 2.0f);
    EXPECT_EQ(find(list, "_E[2]")->value.f[3], 1.0f);
    // The cosine is of half the cone angle: an angle of 1 gives cos(0.5).
    EXPECT_FLOAT_EQ(find(list, "_C[1]")->value.f[0], std::cos(0.5f));
    EXPECT_EQ(find(list, "_F[2]")->kind, UniformKind::Int);
    // The kinds were set to i % 3, so light 2 has kind 2, passed as an integer and not a float.
    EXPECT_EQ(find(list, "_F[2]")->value.i[0], 2);

    // Without a shadow set and maps the lit lights carry neither.
    list.count = 0;
    // Either array may be null. The two shadow matrices and five maps then drop out, leaving 21
    // entries.
    appendLightUniforms(list, {0, 0, 0}, lights, nullptr, nullptr, m);
    EXPECT_EQ(list.count, 1 + 5 * 4);
}

TEST(MaterialRecord, DefaultsAndCopiesIntoItsOwnBuffer) {
    Material a;
    EXPECT_TRUE(a.blend == kBlendOff);
    EXPECT_EQ(a.polygonMode, GL_FILL);
    EXPECT_EQ(a.program, kNoProgram);
    EXPECT_EQ(a.uniforms.count, 0);
    // A new material already has its uniform buffer, although it holds no entries yet.
    ASSERT_NE(a.uniforms.items, nullptr);

    a.program = ProgramHandle{4};
    a.polygonMode = GL_LINE;
    a.blend = {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE, GL_ONE};
    appendUniform(a.uniforms, uniformFloat("_T", 0.5f));
    appendUniform(a.uniforms, uniformFloat("A_", 2.0f));

    Material b;
    // Remembered before the assignment, which must copy the entries into this buffer and not
    // replace it.
    Uniform* bBuffer = b.uniforms.items;
    b = a;
    EXPECT_EQ(b.uniforms.items, bBuffer);  // its own buffer, not a's
    EXPECT_EQ(b.uniforms.count, 2);
    EXPECT_EQ(b.program, ProgramHandle{4});
    EXPECT_EQ(b.polygonMode, GL_LINE);
    EXPECT_TRUE(b.blend == a.blend);
    // Changing the source after the copy shows that the entries themselves were copied: b still
    // reads 0.5.
    a.uniforms.items[0].value.f[0] = 9.0f;
    EXPECT_EQ(b.uniforms.items[0].value.f[0], 0.5f);

    // Copy construction is a separate path from assignment and must also end up with a buffer of
    // its own. Sharing one would let a change to either material reach the other.
    Material c(a);
    EXPECT_NE(c.uniforms.items, a.uniforms.items);
    EXPECT_EQ(c.uniforms.count, 2);
    EXPECT_EQ(c.uniforms.items[1].value.f[0], 2.0f);
}

}  // namespace
