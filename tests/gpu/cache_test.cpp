// The state cache's rules, proven with the call recorder on a real (headless) context: binding
// caches, clear, framebuffer attachments, texture definition, texture-unit order and every step
// of the draw.
#include <algorithm>
#include <string>
#include <vector>

#include "gpu/draw.h"
#include "gpu_fixture.h"

namespace {


// Only the calls whose names are in `keep`, as "name(arg0,arg1)" with the integer arguments.
std::vector<std::string> filtered(const Names& keep, int argumentsShown = 2) {
    // Walks the record in call order, so comparing the result checks the order and the number of
    // the calls as well as their presence. Names outside `keep` are dropped, which lets a test
    // ignore calls it makes no claim about.
    std::vector<std::string> out;
    for (int32_t i = 0; i < glRecorderCount(); ++i) {
        const GlCall& c = glRecorderCall(i);
        std::string name = glFunctionName(c.function);
        bool wanted = false;
        for (const std::string& k : keep) wanted = wanted || k == name;
        if (!wanted) continue;
        std::string s = name + "(";
        // Stops at whichever is smaller, the count asked for or the arguments the call has. With 0
        // shown the result is a bare "glDrawArrays()", handy when only the choice of call matters.
        for (int a = 0; a < argumentsShown && a < c.argumentCount; ++a)
            s += (a ? "," : "") + std::to_string(c.integers[a]);
        out.push_back(s + ")");
    }
    return out;
}

// Writes an expected call in the same form as filtered(), so the two compare as strings. The
// number of arguments given here must match what filtered() was told to show: two for
// call("glBindFramebuffer", {GL_FRAMEBUFFER, 0}), one for a plain glEnable.
std::string call(const char* name, std::vector<int64_t> arguments) {
    std::string s = std::string(name) + "(";
    for (size_t a = 0; a < arguments.size(); ++a) s += (a ? "," : "") + std::to_string(arguments[a]);
    return s + ")";
}

TEST_F(GpuTest, BindingTheCachedTextureIssuesNoCall) {
    TextureHandle t = createRenderTargetTexture(&device, 4, 4, kFormatRgba8);
    GLuint name = device.textures.items[t.index].name;
    // Creating a texture issues calls of its own; dropping them leaves only those of the binding.
    glRecorderClear();
    // Unit 3 is not the active one yet, so the unit has to be selected before the bind, or the
    // texture would land on another unit.
    bindTextureToUnit(&device, 3, t);
    EXPECT_EQ(callNames(), (Names{"glActiveTexture", "glBindTexture"}));
    EXPECT_TRUE(called("glActiveTexture", {GL_TEXTURE0 + 3}));
    EXPECT_TRUE(called("glBindTexture", {GL_TEXTURE_2D, name}));
    EXPECT_EQ(device.boundTextures[3], t);

    glRecorderClear();
    bindTextureToUnit(&device, 3, t);
    EXPECT_EQ(glRecorderCount(), 0);

    bindTextureToUnit(&device, 3, kNoTexture);  // unbinds on that unit, which is still the active one
    EXPECT_EQ(callNames(), (Names{"glBindTexture"}));
    EXPECT_TRUE(called("glBindTexture", {GL_TEXTURE_2D, 0}));
    EXPECT_EQ(device.boundTextures[3], kNoTexture);
    glRecorderClear();
    // An empty unit is a cached value like any other: unbinding it again costs nothing.
    bindTextureToUnit(&device, 3, kNoTexture);
    EXPECT_EQ(glRecorderCount(), 0);
}

// A framebuffer is bound as part of a target, with its rectangle, but only the framebuffer is
// touched here. The viewport is left to the draw.
TEST_F(GpuTest, BindingTheCachedFramebufferIssuesNoCall) {
    TextureHandle colour = createRenderTargetTexture(&device, 4, 4, kFormatRgba8);
    FramebufferHandle fb = createFramebuffer(&device, &colour, 1);
    EXPECT_EQ(device.currentFramebuffer, fb);  // left bound by the creation
    glRecorderClear();
    bindFramebuffer(&device, {fb, 0, 0, 4, 4});
    EXPECT_EQ(glRecorderCount(), 0);
    bindFramebuffer(&device, {kWindowFramebuffer, 0, 0, 64, 64});
    EXPECT_EQ(filtered({"glBindFramebuffer"}), (Names{call("glBindFramebuffer", {GL_FRAMEBUFFER, 0})}));
    bindFramebuffer(&device, {kWindowFramebuffer, 0, 0, 64, 64});
    // The record was not cleared after the first window bind, so a total of one shows both that
    // the repeat sent nothing and that no viewport call went along with the first.
    EXPECT_EQ(glRecorderCount(), 1);
}

TEST_F(GpuTest, ClearForcesAlphaZeroAndTurnsDepthWritesOn) {
    TextureHandle textures[2] = {createRenderTargetTexture(&device, 4, 4, kFormatRgba8),
                           createRenderTargetTexture(&device, 4, 4, kFormatDepth)};
    FramebufferHandle fb = createFramebuffer(&device, textures, 2);
    // Moves off the framebuffer that creation left bound, so that the clear has to bind it and the
    // bind can be seen.
    bindFramebuffer(&device, {kWindowFramebuffer, 0, 0, 64, 64});
    glRecorderClear();
    clearTarget(&device, {fb, 0, 0, 4, 4}, 0.2f, 0.4f, 1.0f);

    std::vector<GlCall> colour = callsOf("glClearColor");
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(colour[0].floats[0]), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(colour[0].floats[2]), 1.0f);
    EXPECT_EQ(colour[0].floats[3], 0.0);
    // glClear obeys the depth mask, so with writes off the depth buffer would keep its old
    // contents. The clear has to turn them on first and note it in the cache, or a later draw
    // would misjudge what GL holds.
    EXPECT_TRUE(called("glDepthMask", {GL_TRUE}));
    EXPECT_TRUE(called("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}));
    EXPECT_TRUE(called("glBindFramebuffer", {GL_FRAMEBUFFER, device.framebuffers.items[fb.index].name}));
    // A clear covers the whole framebuffer whatever the viewport is, so none is set.
    EXPECT_EQ(callsOf("glViewport").size(), 0u);
    EXPECT_TRUE(device.renderState.depthWrite);

    glRecorderStop();
    // Starts from a value the clear cannot produce, so a read that wrote nothing would show.
    uint8_t pixel[4] = {9, 9, 9, 9};
    gl.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // In 8 bits, 0.2 * 255 is 51 and 0.4 * 255 is 102. Alpha reads 0 although clearTarget is given
    // no alpha at all.
    EXPECT_EQ(pixel[0], 51);
    EXPECT_EQ(pixel[1], 102);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[3], 0);
    EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
}

// A colour texture takes the attachment number of its place in the list, and a depth texture uses
// up a place without taking a number. Depth first therefore leaves colour on attachment 1, and
// depth in the middle leaves a gap: attachments 0 and 2. The draw buffers list just the colour
// ones, in the same numbering.
TEST_F(GpuTest, ColourAttachmentsAreNumberedByListPosition) {
    struct Case {
        std::vector<int32_t> formats;
        std::vector<GLenum> attachments;
        std::vector<GLenum> drawBuffers;
    } cases[] = {
        {{kFormatDepth, kFormatRgba8}, {GL_DEPTH_ATTACHMENT, GL_COLOR_ATTACHMENT0 + 1}, {GL_COLOR_ATTACHMENT0 + 1}},
        {{kFormatR11g11b10f, kFormatDepth}, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT}, {GL_COLOR_ATTACHMENT0}},
        {{kFormatRgba8, kFormatDepth, kFormatRg32f},
         {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_COLOR_ATTACHMENT0 + 2},
         {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0 + 2}},
        {{kFormatDepth}, {GL_DEPTH_ATTACHMENT}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formats.size());
        std::vector<TextureHandle> textures;
        // The width depends on the format, so textures of different formats differ in width, and
        // the entry's width below tells which texture it was taken from.
        for (int32_t f : c.formats) textures.push_back(createRenderTargetTexture(&device, 8 + f, 6, f));
        glRecorderClear();
        FramebufferHandle fb = createFramebuffer(&device, textures.data(), static_cast<int32_t>(textures.size()));

        std::vector<GlCall> attach = callsOf("glFramebufferTexture2D");
        ASSERT_EQ(attach.size(), c.attachments.size());
        for (size_t p = 0; p < attach.size(); ++p) {
            // In the argument order of glFramebufferTexture2D, 1 is the attachment, 3 the texture
            // name and 4 the mip level.
            EXPECT_EQ(attach[p].integers[1], c.attachments[p]) << p;
            EXPECT_EQ(attach[p].integers[3], device.textures.items[textures[p].index].name);
            EXPECT_EQ(attach[p].integers[4], 0);  // level 0
        }
        std::vector<GlCall> draw = callsOf("glDrawBuffers");
        ASSERT_EQ(draw.size(), 1u);
        // A depth-only framebuffer still makes the call, with a count of 0, so that no colour
        // output is selected.
        ASSERT_EQ(draw[0].integers[0], static_cast<int64_t>(c.drawBuffers.size()));
        // The payload is the array the call pointed to, copied by the recorder; the pointer itself
        // would say nothing about the values.
        for (size_t i = 0; i < c.drawBuffers.size(); ++i) EXPECT_EQ(draw[0].payload[i], c.drawBuffers[i]);

        const FramebufferEntry& entry = device.framebuffers.items[fb.index];
        EXPECT_EQ(entry.width, 8 + c.formats[0]);  // from the first texture
        EXPECT_EQ(entry.height, 6);
        EXPECT_EQ(device.currentFramebuffer, fb);
        if (!c.drawBuffers.empty()) {
            // The recorder is paused around the test's own question to GL, so the record holds
            // just the calls of the code under test.
            glRecorderStop();
            EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
            glRecorderStart();
        }
    }
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

// The renderer string sets an upper limit, and a texture gets the smaller of that limit and what
// its sampling asks for. The two software rasterisers are held to 1, which means no anisotropic
// filtering; an unknown name or no string at all leaves the requested 8.
TEST_F(GpuTest, SoftwareRasterisersFilterGeneratedTexturesTrilinearly) {
    struct Case {
        const char* renderer;
        float applied;  // to a generated texture asking for 8
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
        {"softpipe", 1.0f},
        {"Some Vendor GPU 4000/PCIe/SSE2", 8.0f},
        {nullptr, 8.0f},
    };
    uint8_t pixels[4 * 4 * 4] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer ? c.renderer : "no renderer string");
        device.anisotropyLimit = anisotropyLimitOf(c.renderer);
        glRecorderClear();
        // Looks at the value sent to GL and not at the limit, so the test also covers the step
        // that applies it.
        defineTexture(&device, createTexture(&device), 4, 4, kFormatRgba8, pixels, kSamplingGenerated);
        std::vector<GlCall> aniso = callsOf("glTexParameterf");
        ASSERT_EQ(aniso.size(), 1u);
        EXPECT_EQ(aniso[0].floats[2], c.applied);
    }
}

TEST_F(GpuTest, DefineTextureMipmapsOnlyForTheHigherMipmappedFilters) {
    // The first two fields are the request; the other three are what must reach GL.
    // GL_NEAREST_MIPMAP_NEAREST is the odd one: it is passed on as asked, but no mipmaps are
    // generated for it.
    struct Case {
        bool pixels;
        GLenum minFilter;
        bool mipmaps;
        GLenum appliedMin;
        float anisotropy;
    } cases[] = {
        {true, GL_LINEAR_MIPMAP_LINEAR, true, GL_LINEAR_MIPMAP_LINEAR, 8.0f},
        {true, GL_NEAREST_MIPMAP_LINEAR, true, GL_NEAREST_MIPMAP_LINEAR, 8.0f},
        {true, GL_LINEAR_MIPMAP_NEAREST, true, GL_LINEAR_MIPMAP_NEAREST, 8.0f},
        {true, GL_NEAREST_MIPMAP_NEAREST, false, GL_NEAREST_MIPMAP_NEAREST, 8.0f},
        {true, GL_LINEAR, false, GL_LINEAR, 8.0f},
        {false, GL_LINEAR_MIPMAP_LINEAR, false, GL_LINEAR, 1.0f},  // no pixels: plain linear
    };
    uint8_t pixels[8 * 8 * 4] = {};
    // A hardware name keeps the limit out of the way, so the 8 and 1 below depend on the pixels
    // alone.
    device.anisotropyLimit = anisotropyLimitOf("a hardware renderer");
    TextureHandle other = createRenderTargetTexture(&device, 2, 2, kFormatRgba8);
    // Gives unit 0 a texture that the definition must put back, since defining one means binding
    // it for a moment.
    bindTextureToUnit(&device, 0, other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minFilter);
        TextureHandle t = createTexture(&device);
        TextureSampling sampling = kSamplingGenerated;
        sampling.minFilter = c.minFilter;
        // Only S is changed and T keeps its repeat, so the checks below would notice the two
        // directions being mixed up or one value used for both.
        sampling.wrapS = GL_CLAMP_TO_EDGE;
        glRecorderClear();
        defineTexture(&device, t, 8, 8, kFormatRgba8, c.pixels ? pixels : nullptr, sampling);

        EXPECT_EQ(callsOf("glGenerateMipmap").size(), c.mipmaps ? 1u : 0u);
        // Without pixels the mipmapped filter asked for is replaced by GL_LINEAR. Such a texture
        // has no smaller levels, and GL treats a texture as incomplete when its filter needs
        // levels that are not there.
        EXPECT_TRUE(called("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.appliedMin}));
        EXPECT_TRUE(called("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}));
        EXPECT_TRUE(called("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}));
        EXPECT_TRUE(called("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}));
        EXPECT_FALSE(called("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_R}));
        std::vector<GlCall> aniso = callsOf("glTexParameterf");
        ASSERT_EQ(aniso.size(), 1u);
        EXPECT_EQ(aniso[0].integers[1], GL_TEXTURE_MAX_ANISOTROPY_EXT);
        EXPECT_EQ(aniso[0].floats[2], c.anisotropy);
        // The texture bound before is bound again; the unit cache is untouched.
        std::vector<GlCall> binds = callsOf("glBindTexture");
        // Exactly two binds, the new texture and then the old one. The definition goes round the
        // unit cache, so leaving out the second bind would make the cache name a texture that GL
        // no longer has there.
        ASSERT_EQ(binds.size(), 2u);
        EXPECT_EQ(binds[0].integers[1], device.textures.items[t.index].name);
        EXPECT_EQ(binds[1].integers[1], device.textures.items[other.index].name);
        EXPECT_EQ(device.boundTextures[0], other);

        const Texture& entry = device.textures.items[t.index];
        EXPECT_EQ(entry.width, 8);
        EXPECT_EQ(entry.target, GL_TEXTURE_2D);
        EXPECT_EQ(entry.pixelFormat, GL_RGBA);
    }
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

TEST_F(GpuTest, TheShowsFormatsCreateWithoutError) {
    for (int32_t format : {kFormatDepth, kFormatRgba8, kFormatRg32f, kFormatRgba32f, kFormatR11g11b10f}) {
        SCOPED_TRACE(format);
        TextureHandle t = createRenderTargetTexture(&device, 16, 8, format);
        EXPECT_EQ(glError(), GL_NO_ERROR);
        // The entry's pixel format must be the one in the format table's row, since the format
        // number is also the index into that table.
        EXPECT_EQ(device.textures.items[t.index].pixelFormat, kTextureFormats[format].pixelFormat);
    }
    // The main target (R11F_G11F_B10F + depth) and a shadow map (RG32F + depth) are complete.
    for (int32_t colourFormat : {kFormatR11g11b10f, kFormatRg32f}) {
        TextureHandle pair[2] = {createRenderTargetTexture(&device, 32, 16, colourFormat),
                           createRenderTargetTexture(&device, 32, 16, kFormatDepth)};
        // Creation leaves the new framebuffer bound, so the status asked for below is that of this
        // pair.
        createFramebuffer(&device, pair, 2);
        glRecorderStop();
        EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE) << colourFormat;
        glRecorderStart();
    }
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

TEST_F(GpuTest, TexturesTakeUnitsInListOrder) {
    // The streak program: samplers s_ and t_, vec2 _m, vec3 q_, int _S; no _T, no _A.
    arrayAppend(device.programs, ShaderProgram{});
    // Building the program also fills its cache of uniform locations, which is what lets the
    // look-up count below be zero.
    rebuildProgram(&device, ProgramHandle{0}, kShaderSources[0], kShaderSources[3]);
    // applyUniforms is called here without a draw, so nothing else selects the program. GL sends
    // uniforms to the program in use, and the device's record is set by hand to agree with it.
    gl.glUseProgram(device.programs.items[0].program);
    device.currentProgram = ProgramHandle{0};
    const bool checks = shaderChecksEnabled();
    setShaderChecks(false);  // the shipped behaviour: no look-up at all for a missing name
    // Created in the order a, b but listed as b, a. Units handed out by creation order instead of
    // list order would be caught.
    TextureHandle a = createRenderTargetTexture(&device, 4, 4, kFormatRgba8);
    TextureHandle b = createRenderTargetTexture(&device, 4, 4, kFormatRgba8);
    UniformList list;
    arrayCreate(list, kUniformListCapacity);
    appendUniform(list, uniformFloat("_T", 1.0f));
    appendUniform(list, uniformVec3("_A", 1, 2, 3));
    appendUniform(list, uniformTexture("s_", b));
    appendUniform(list, uniformVec2("_m", 0.5f, 0.0f));
    appendUniform(list, uniformInt("_S", 7));
    appendUniform(list, uniformTexture("t_", a));
    glRecorderClear();
    applyUniforms(&device, list);

    EXPECT_EQ(callsOf("glGetUniformLocation").size(), 0u);  // located when the program was built
    EXPECT_EQ(callsOf("glUniform1fv").size(), 0u);          // _T and _A are not in the program
    EXPECT_EQ(callsOf("glUniform3fv").size(), 0u);
    // Samplers and plain integers go out through the same call, so the three are told apart by
    // list order: s_, _S, t_. The values 0, 7, 1 show that the integer between them uses up no
    // unit.
    std::vector<GlCall> ints = callsOf("glUniform1iv");
    ASSERT_EQ(ints.size(), 3u);
    EXPECT_EQ(ints[0].payloadInt(0), 0);  // s_ on unit 0
    EXPECT_EQ(ints[1].payloadInt(0), 7);  // _S is a plain integer
    EXPECT_EQ(ints[2].payloadInt(0), 1);  // t_ on unit 1
    const GLuint program = device.programs.items[0].program;
    glRecorderStop();
    // Argument 0 is the location. Asking GL for it directly shows that the cached locations belong
    // to these very names.
    EXPECT_EQ(ints[0].integers[0], gl.glGetUniformLocation(program, "s_"));
    EXPECT_EQ(ints[2].integers[0], gl.glGetUniformLocation(program, "t_"));
    glRecorderStart();
    EXPECT_EQ(filtered({"glActiveTexture", "glBindTexture"}),
              (Names{call("glActiveTexture", {GL_TEXTURE0}),
                     call("glBindTexture", {GL_TEXTURE_2D, device.textures.items[b.index].name}),
                     call("glActiveTexture", {GL_TEXTURE0 + 1}),
                     call("glBindTexture", {GL_TEXTURE_2D, device.textures.items[a.index].name})}));
    std::vector<GlCall> vec2 = callsOf("glUniform2fv");
    ASSERT_EQ(vec2.size(), 1u);
    EXPECT_EQ(vec2[0].payloadCount, 2);
    EXPECT_EQ(vec2[0].payloadFloat(0), 0.5f);

    glRecorderClear();
    applyUniforms(&device, list);  // units already hold the textures: no binding
    EXPECT_EQ(callsOf("glBindTexture").size(), 0u);
    EXPECT_EQ(callsOf("glGetUniformLocation").size(), 0u);

    // A texture moving to the unit that is already active selects no unit again.
    glRecorderClear();
    // Entry 5 is t_, whose value holds a texture index. It was the last to be bound, so unit 1 is
    // still active, and s_ on unit 0 already has b. What remains is a single bind on unit 1.
    list.items[5].value.i[0] = b.index;
    applyUniforms(&device, list);
    EXPECT_EQ(filtered({"glActiveTexture", "glBindTexture"}),
              (Names{call("glBindTexture", {GL_TEXTURE_2D, device.textures.items[b.index].name})}));
    // The setting outlives this test, so the value found at the start is put back.
    setShaderChecks(checks);
    arrayRelease(list);
}

// Every name the show's sources declare, as the uniform lists write them.
TEST_F(GpuTest, LocationCacheAgreesWithGlForEveryProgramAndName) {
    std::vector<std::string> names = {
        "_T", "A_", "H_", "K_", "L_", "_I", "_P", "_Q", "_R", "_a", "_c", "_q", "_s", "_v", "_w",
        "b_", "c_", "d_", "f_", "n_", "o_", "r_", "_S", "_G", "_h", "a_", "_z", "_f", "_m", "m_",
        "I_", "_A", "_H", "_b", "_d", "_e", "_j", "_n", "_o", "_r", "_t", "_u", "g_", "j_", "p_",
        "q_", "J_", "_g", "_U", "_K", "_L", "G_", "_y", "s_", "t_", "u_", "v_", "_V", "_W", "_X",
        "_Y", "_Z", "_N", "_i", "_l", "_p", "h_", "_x", "D_"};
    // GL names each array element separately, so every index from 0 to 4 is looked up as a name of
    // its own.
    for (const char* array : {"_C", "_F", "_B", "_E", "_J", "e_"})
        for (int i = 0; i < 5; ++i) names.push_back(std::string(array) + "[" + std::to_string(i) + "]");
    ProgramSet set = {&device, {}};
    int present = 0;
    // Builds one row after another until buildProgram reports that there are no more. A negative
    // index marks a row that has no program to compare.
    for (int32_t row = 0; buildProgram(&set, row); ++row) {
        const int32_t index = set.programs[row].index;
        if (index < 0) continue;
        const ShaderProgram& entry = device.programs.items[index];
        glRecorderStop();
        for (const std::string& name : names) {
            // GL answers -1 for a name the program does not use, and the cache has to give that
            // same answer. Absent names are therefore tested just as much as present ones.
            const GLint expected = gl.glGetUniformLocation(entry.program, name.c_str());
            EXPECT_EQ(cachedUniformLocation(entry, name.c_str()), expected) << "slot " << row << " " << name;
            present += expected >= 0;
        }
        glRecorderStart();
    }
    // Guards against an empty success: if every look-up gave -1, all the comparisons above would
    // still agree.
    EXPECT_GT(present, 200);  // the lit programs have dozens each
    // Key 0 stands for "not cacheable", as for this name of nine characters. The line after it
    // makes sure that the index is part of the key, or elements of one array would share a
    // location.
    EXPECT_EQ(uniformKey("abcdefghi"), 0u);  // too long to cache
    EXPECT_NE(uniformKey("_E[0]"), uniformKey("_E[1]"));
}

// A device with a program, a four-attribute and a two-attribute mesh, and a target.
class DrawTest : public GpuTest {
protected:
    // The base fixture comes first, as the rest needs its device. Clearing the record comes last,
    // so each test sees just its own calls.
    void SetUp() override {
        GpuTest::SetUp();
        arrayAppend(device.programs, ShaderProgram{});
        rebuildProgram(&device, ProgramHandle{0}, kShaderSources[0], kShaderSources[6]);
        material.program = ProgramHandle{0};

        // 3 + 3 + 4 + 2 floats are 12 per vertex, which is the stride of 48 bytes passed with
        // them. The data is zero throughout, as these tests look at calls and not at pixels.
        static const VertexAttribute wide[4] = {{"D_", 3, 3}, {"C_", 3, 3}, {"E_", 4, 3}, {"F_", 2, 3}};
        static const float wideData[3 * 12] = {};
        wideMesh = {uploadVertexBuffer(&device, createVertexBuffer(&device), wide, 4, 48, wideData,
                                       sizeof wideData, nullptr, 0),
                    3, 0};
        // Six indices over three vertices, so a draw that mixed up the index count and the vertex
        // count would show.
        static const uint32_t indices[6] = {0, 1, 2, 2, 1, 0};
        indexedMesh = {uploadVertexBuffer(&device, createVertexBuffer(&device), wide, 4, 48, wideData,
                                          sizeof wideData, indices, sizeof indices),
                       6, 0};
        // The third mesh has fewer attributes and no indices. Switching between the three is what
        // exercises enabling, disabling and the element buffer.
        quad = buildFullScreenQuad(&device);
        TextureHandle pair[2] = {createRenderTargetTexture(&device, 32, 32, kFormatRgba8),
                           createRenderTargetTexture(&device, 32, 32, kFormatDepth)};
        target = {createFramebuffer(&device, pair, 2), 0, 0, 32, 32};
        glRecorderClear();
    }

    // Uses the fixture's material and target, so a test changes those in place and the change
    // stays for its later draws. What a draw sends depends on the draws before it in the same
    // test.
    void draw(const GpuMesh& mesh, const RenderState& state = kStateOpaque) {
        drawMesh(&device, material, target, state, mesh);
    }

    Material material;
    GpuMesh wideMesh, indexedMesh, quad;
    RenderTarget target;
};

// The first draw has to set up everything it needs. The second finds program, viewport, attributes
// and state as it left them, so the whole record is one call.
TEST_F(DrawTest, TheSameDrawTwiceSendsOnlyTheDraw) {
    draw(wideMesh);
    EXPECT_EQ(callsOf("glVertexAttribPointer").size(), 4u);
    EXPECT_EQ(callsOf("glUseProgram").size(), 1u);
    EXPECT_EQ(callsOf("glViewport").size(), 1u);
    glRecorderClear();
    draw(wideMesh);
    EXPECT_EQ(callNames(), (Names{"glDrawArrays"}));
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

TEST_F(DrawTest, AttributeArraysSetUpByPositionAndSurplusOnesDisabled) {
    draw(wideMesh);
    std::vector<GlCall> pointers = callsOf("glVertexAttribPointer");
    ASSERT_EQ(pointers.size(), 4u);
    // Each offset is the sum of the sizes before it, at 4 bytes a float: 3 give 12, 6 give 24, and
    // 10 give 40.
    const int64_t offsets[4] = {0, 12, 24, 40};
    const int64_t sizes[4] = {3, 3, 4, 2};
    for (int i = 0; i < 4; ++i) {
        // The array number is the position in the layout, whatever the attribute is called.
        EXPECT_EQ(pointers[i].integers[0], i);
        EXPECT_EQ(pointers[i].integers[1], sizes[i]);
        EXPECT_EQ(pointers[i].integers[2], GL_FLOAT);
        EXPECT_EQ(pointers[i].integers[3], GL_FALSE);
        EXPECT_EQ(pointers[i].integers[4], 48);
        EXPECT_EQ(pointers[i].integers[5], offsets[i]);
    }
    glRecorderClear();
    draw(quad);
    // Arrays 0 and 1 stay enabled from the wide mesh; only the surplus ones change.
    EXPECT_EQ(filtered({"glEnableVertexAttribArray", "glDisableVertexAttribArray"}, 1),
              (Names{"glDisableVertexAttribArray(2)", "glDisableVertexAttribArray(3)"}));
    EXPECT_FALSE(called("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER}));  // 0 already: neither is indexed
    EXPECT_FALSE(device.attributeEnabled[2]);
    EXPECT_EQ(device.currentVertexBuffer, quad.vertexBuffer);
    glRecorderClear();
    // Going back to four attributes enables just the two that the quad had switched off, and the
    // index buffer is bound now that a mesh needs one.
    draw(indexedMesh);
    EXPECT_EQ(filtered({"glEnableVertexAttribArray"}, 1),
              (Names{"glEnableVertexAttribArray(2)", "glEnableVertexAttribArray(3)"}));
    EXPECT_TRUE(called("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER,
                                        device.vertexBuffers.items[indexedMesh.vertexBuffer.index].indexBuffer}));
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

// The steps form a chain: each expectation depends on what the earlier ones left in GL and in the
// cache, so a step cannot be moved or removed alone. The fourth shows it. The third asked for no
// depth writes but switched the test off without sending the mask, so GL still has writes on from
// the second, and the fourth need not send it.
TEST_F(DrawTest, RenderStateRules) {
    struct Step {
        RenderState state;
        Names calls;  // fixed-function calls of the draw, in order
    } steps[] = {
        // Equal to the initial cache: nothing.
        {{0, GL_LEQUAL, false, false}, {}},
        // GL's state is not known yet: every field is sent.
        {{0, GL_LEQUAL, true, false},
         {call("glDisable", {GL_CULL_FACE}), call("glEnable", {GL_DEPTH_TEST}),
          call("glDepthFunc", {GL_LEQUAL}), call("glDepthMask", {GL_TRUE}),
          call("glDisable", {GL_CLIP_DISTANCE0})}},
        // Less-or-equal without writes: no depth test at all; the other fields hold already.
        {{0, GL_LEQUAL, false, false}, {call("glDisable", {GL_DEPTH_TEST})}},
        {{GL_BACK, GL_LESS, true, true},
         {call("glEnable", {GL_CULL_FACE}), call("glCullFace", {GL_BACK}),
          call("glEnable", {GL_DEPTH_TEST}), call("glDepthFunc", {GL_LESS}),
          call("glEnable", {GL_CLIP_DISTANCE0})}},
        {{GL_BACK, GL_LESS, true, true}, {}},
        {{GL_FRONT, GL_LESS, false, false},
         {call("glCullFace", {GL_FRONT}), call("glDepthMask", {GL_FALSE}),
          call("glDisable", {GL_CLIP_DISTANCE0})}},
        {{GL_FRONT, GL_LEQUAL, false, false}, {call("glDisable", {GL_DEPTH_TEST})}},
        {{GL_FRONT, GL_LEQUAL, true, false},
         {call("glEnable", {GL_DEPTH_TEST}), call("glDepthFunc", {GL_LEQUAL}),
          call("glDepthMask", {GL_TRUE})}},
    };
    const Names stateCalls = {"glEnable", "glDisable", "glCullFace", "glDepthFunc", "glDepthMask"};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.state.cullFace << " " << s.state.depthFunc << " "
                                        << s.state.depthWrite << " " << s.state.clipPlane);
        glRecorderClear();
        draw(quad, s.state);
        EXPECT_EQ(filtered(stateCalls, 1), s.calls);
        // The cache takes over the requested state as a whole, including a write flag that was not
        // sent because the depth test went off.
        EXPECT_TRUE(device.renderState == s.state);
    }
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

// Clearing turns depth writes on behind the cache's back; a cleared cache that held "no depth
// test" must not let a later less-or-equal draw with writes skip enabling the test.
TEST_F(DrawTest, ClearAfterNoDepthTestStillLetsTheDepthTestBeEnabled) {
    draw(quad, {0, GL_LEQUAL, false, false});
    // After this the recorded fields read {0, GL_LEQUAL, true, false}, exactly what the next draw
    // asks for, while GL's depth test is still off. Comparing the fields alone would skip the
    // draw's state and leave it untested against depth.
    clearTarget(&device, target, 0, 0, 0);
    EXPECT_TRUE(device.renderState.depthWrite);
    glRecorderClear();
    draw(quad, {0, GL_LEQUAL, true, false});
    EXPECT_TRUE(called("glEnable", {GL_DEPTH_TEST}));
    EXPECT_TRUE(called("glDepthFunc", {GL_LEQUAL}));

    // From a depth-tested state the clear only changes the recorded write flag.
    draw(quad, {0, GL_LESS, false, false});
    clearTarget(&device, target, 0, 0, 0);
    glRecorderClear();
    draw(quad, {0, GL_LESS, true, false});
    EXPECT_EQ(callsOf("glEnable").size() + callsOf("glDisable").size(), 0u);
}

TEST_F(DrawTest, BlendingOffValueDisablesBlending) {
    // The fields run equations, then both sources, then both destinations, each as RGB and alpha.
    // GL wants source and destination in pairs, so the values are reordered on the way; four
    // different factors make a swap visible.
    material.blend = {GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO};
    draw(quad);
    EXPECT_TRUE(called("glEnable", {GL_BLEND}));
    // Factors in (RGB source, RGB destination, alpha source, alpha destination) order.
    EXPECT_TRUE(called("glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO}));
    EXPECT_TRUE(called("glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT}));
    glRecorderClear();
    draw(quad);
    EXPECT_EQ(callsOf("glEnable").size(), 0u);
    EXPECT_EQ(callsOf("glBlendFuncSeparate").size(), 0u);

    material.blend = kBlendOff;
    glRecorderClear();
    // With blending off, factors and equations have no effect, so they are not sent and GL keeps
    // the old ones.
    draw(quad);
    EXPECT_EQ(filtered({"glEnable", "glDisable", "glBlendFuncSeparate", "glBlendEquationSeparate"}, 1),
              (Names{call("glDisable", {GL_BLEND})}));

    // Back on with other factors and the same equations: only the factors are sent; then only
    // the equations.
    const Names blendCalls = {"glEnable", "glBlendFuncSeparate", "glBlendEquationSeparate"};
    // The equations are the ones GL still holds from before blending went off, so turning it on
    // again need not repeat them.
    material.blend = {GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE, GL_ONE, GL_ONE};
    glRecorderClear();
    draw(quad);
    EXPECT_EQ(filtered(blendCalls, 4),
              (Names{call("glEnable", {GL_BLEND}), call("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ONE, GL_ONE})}));
    // Changing one of the two equations sends both, because GL takes them in a single call.
    material.blend.alphaEquation = GL_FUNC_ADD;
    glRecorderClear();
    draw(quad);
    EXPECT_EQ(filtered(blendCalls, 2), (Names{call("glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_ADD})}));
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

TEST_F(DrawTest, ClearSendsOnlyTheColourAndMaskThatChanged) {
    clearTarget(&device, target, 0.25f, 0.5f, 0.75f);
    glRecorderClear();
    // The clear itself must go out even when nothing about it has changed, since the target may
    // have been drawn on in between.
    clearTarget(&device, target, 0.25f, 0.5f, 0.75f);
    EXPECT_EQ(callNames(), (Names{"glClear"}));
    glRecorderClear();
    // One changed component is enough to send the colour again. The mask is left alone, as the
    // clear before it already turned writes on.
    clearTarget(&device, target, 0.0f, 0.5f, 0.75f);
    EXPECT_EQ(callNames(), (Names{"glClearColor", "glClear"}));
    // A draw without writes turns the mask off; the next clear turns it back on.
    draw(quad, {0, GL_LESS, false, false});
    glRecorderClear();
    // The colour is the same as in the last clear, so the mask that the draw turned off is the one
    // thing to put right.
    clearTarget(&device, target, 0.0f, 0.5f, 0.75f);
    EXPECT_EQ(callNames(), (Names{"glDepthMask", "glClear"}));
}

// After GL was changed behind the device's back, a cache reset makes the next draw send every
// field again instead of trusting what the device last sent.
TEST_F(DrawTest, ResetCacheSendsEveryFieldAgain) {
    material.blend = {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE, GL_ONE};
    draw(quad, kStateOpaque);
    // These changes go straight to GL with the recorder paused, and the device is not told. Its
    // cache now disagrees with GL on depth test, blend factors and array buffer.
    glRecorderStop();
    gl.glDisable(GL_DEPTH_TEST);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    glRecorderStart();
    // Forgets what was sent. Without it the next draw, identical to the first, would send nothing
    // but the draw call and would run with the altered state.
    resetDeviceCache(&device);
    glRecorderClear();
    draw(quad, kStateOpaque);
    for (const char* n : {"glEnable", "glDepthFunc", "glDepthMask", "glCullFace", "glBlendFuncSeparate",
                          "glBlendEquationSeparate", "glBindBuffer", "glUseProgram", "glViewport"})
        EXPECT_FALSE(callsOf(n).empty()) << n;
    EXPECT_TRUE(called("glEnable", {GL_DEPTH_TEST}));
    glRecorderStop();
    // Calls in the record show what was sent; these queries show that GL ended up in the right
    // state.
    GLint depthTest = 0, bound = 0;
    gl.glGetIntegerv(GL_DEPTH_TEST, &depthTest);
    EXPECT_EQ(depthTest, GL_TRUE);
    gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), device.vertexBuffers.items[quad.vertexBuffer.index].vertexBuffer);
    glRecorderStart();
}

TEST_F(DrawTest, InstancedFormsOnlyAboveOne) {
    // An instance count of 0 means a mesh that is not instanced, so it is drawn once just like a
    // count of 1.
    struct Case {
        bool indexed;
        int32_t instances;
        const char* call;
    } cases[] = {
        {false, 0, "glDrawArrays"},       {false, 1, "glDrawArrays"},
        {false, 2, "glDrawArraysInstanced"}, {true, 0, "glDrawElements"},
        {true, 1, "glDrawElements"},      {true, 3, "glDrawElementsInstanced"},
    };
    const Names draws = {"glDrawArrays", "glDrawElements", "glDrawArraysInstanced", "glDrawElementsInstanced"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A copy, so that the count set here does not reach the fixture's meshes.
        GpuMesh mesh = c.indexed ? indexedMesh : wideMesh;
        mesh.instanceCount = c.instances;
        glRecorderClear();
        draw(mesh);
        // Filtering on all four draw calls at once shows that the expected one was issued once and
        // none of the others with it.
        ASSERT_EQ(filtered(draws, 0), (Names{std::string(c.call) + "()"}));
        const GlCall d = callsOf(c.call)[0];
        EXPECT_EQ(d.integers[0], GL_TRIANGLES);
        // The argument order depends on the call: the indexed form has mode, count, type and
        // offset, the other has mode, first vertex and count. The instanced forms add the instance
        // count at the end, at 4 or 3.
        if (c.indexed) {
            EXPECT_EQ(d.integers[1], 6);
            EXPECT_EQ(d.integers[2], GL_UNSIGNED_INT);
            EXPECT_EQ(d.integers[3], 0);  // from offset 0
            if (c.instances > 1) {
                EXPECT_EQ(d.integers[4], c.instances);
            }
        } else {
            EXPECT_EQ(d.integers[1], 0);
            EXPECT_EQ(d.integers[2], 3);
            if (c.instances > 1) {
                EXPECT_EQ(d.integers[3], c.instances);
            }
        }
    }
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

TEST_F(DrawTest, MeshWithoutBufferDrawsNothingButAppliesTheRest) {
    // Material and bound framebuffer are set up to differ from what the device holds, so that each
    // part of the draw has something to send.
    appendUniform(material.uniforms, uniformMatrix("_U", mat4Identity()));
    material.polygonMode = GL_LINE;
    material.blend.rgbSource = GL_SRC_ALPHA;
    bindFramebuffer(&device, {kWindowFramebuffer, 0, 0, 64, 64});
    glRecorderClear();
    // The count of 6 is ignored: without a buffer there is nothing to read vertices from.
    draw({kNoVertexBuffer, 6, 0}, kStateOverlay);
    Names names = callNames();
    auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    for (const char* n : {"glUseProgram", "glUniformMatrix4fv", "glBindFramebuffer",
                          "glViewport", "glPolygonMode", "glEnable", "glBlendFuncSeparate"})
        EXPECT_TRUE(has(n)) << n;
    for (const char* n : {"glBindBuffer", "glEnableVertexAttribArray", "glDrawArrays", "glDrawElements"})
        EXPECT_FALSE(has(n)) << n;

    // After a real mesh, -1 unbinds both buffers and disables the enabled arrays.
    draw(wideMesh);
    glRecorderClear();
    // Arrays left enabled would go on pointing into the old mesh's buffer, so all four are
    // switched off along with it.
    draw({kNoVertexBuffer, 6, 0});
    EXPECT_EQ(filtered({"glBindBuffer", "glDisableVertexAttribArray", "glDrawArrays"}, 2),
              (Names{call("glBindBuffer", {GL_ARRAY_BUFFER, 0}),  // the element buffer is 0 already
                     "glDisableVertexAttribArray(0)", "glDisableVertexAttribArray(1)",
                     "glDisableVertexAttribArray(2)", "glDisableVertexAttribArray(3)"}));
    EXPECT_EQ(device.currentVertexBuffer, kNoVertexBuffer);
}

TEST_F(DrawTest, ViewportProgramAndPolygonModeAreCached) {
    draw(quad);
    // The same framebuffer with another rectangle: the viewport has to be compared by itself and
    // not taken as unchanged because the framebuffer is.
    RenderTarget corner = {target.framebuffer, 4, 4, 8, 8};
    glRecorderClear();
    drawMesh(&device, material, corner, kStateOpaque, quad);
    EXPECT_EQ(filtered({"glViewport"}, 4), (Names{"glViewport(4,4,8,8)"}));
    glRecorderClear();
    drawMesh(&device, material, corner, kStateOpaque, quad);
    EXPECT_EQ(callsOf("glViewport").size(), 0u);

    material.polygonMode = GL_LINE;
    // No program is a value to be cached too. It is sent once as program 0, and the repeated draw
    // sends neither it nor the polygon mode.
    material.program = kNoProgram;
    glRecorderClear();
    draw(quad);
    EXPECT_TRUE(called("glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE}));
    EXPECT_TRUE(called("glUseProgram", {0}));
    glRecorderClear();
    draw(quad);
    EXPECT_EQ(callsOf("glPolygonMode").size(), 0u);
    EXPECT_EQ(callsOf("glUseProgram").size(), 0u);
}

TEST_F(DrawTest, UploadKeepsThePreviousArrayBufferBound) {
    draw(wideMesh);
    GLuint wideName = device.vertexBuffers.items[wideMesh.vertexBuffer.index].vertexBuffer;
    static const float data[8] = {};
    static const uint32_t indices[3] = {0, 1, 2};
    glRecorderClear();
    // Uploading has to bind the new buffers while the wide mesh is still the device's current one.
    // Both bindings are put back afterwards, because the next draw of that mesh trusts the cache
    // and would not bind them again.
    VertexBufferHandle vb = uploadVertexBuffer(&device, createVertexBuffer(&device), kQuadLayout, 2, 16, data,
                                    sizeof data, indices, sizeof indices);
    EXPECT_TRUE(device.vertexBuffers.items[vb.index].indexed);
    EXPECT_EQ(device.vertexBuffers.items[vb.index].indexType, GL_UNSIGNED_INT);
    glRecorderStop();
    GLint bound = 0, element = 0;
    // Asks GL itself, since the cache would name the wide mesh whether or not the buffers had been
    // put back.
    gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
    EXPECT_EQ(static_cast<GLuint>(bound), wideName);
    EXPECT_EQ(element, 0);  // the wide mesh is not indexed
    glRecorderStart();
    // Index data without a byte count is not indexed.
    VertexBufferHandle plain = uploadVertexBuffer(&device, createVertexBuffer(&device), kQuadLayout, 2, 16, data,
                                       sizeof data, indices, 0);
    EXPECT_FALSE(device.vertexBuffers.items[plain.index].indexed);
    EXPECT_EQ(glError(), GL_NO_ERROR);
}

}  // namespace
