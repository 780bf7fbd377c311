// Sources 1, 2 and 6 drawn over the full-screen quad into a target, read back.
#include <cmath>
#include <vector>

#include "gpu/draw.h"
#include "gpu_fixture.h"

namespace {

// Draws single full-screen passes into off-screen targets and compares the pixels read back with
// values worked out on the CPU. The fixture builds three programs and a quad; a test then makes a
// source texture or picks a progress value, fills the shared material's uniforms, calls pass and
// reads the result. Uniforms have to be in place before pass, and the read comes straight after
// it, because glReadPixels takes from the framebuffer the draw leaves bound.
const TextureSampling kNearestClamped = {GL_NEAREST, GL_NEAREST, 1.0f,
                                         GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};

class PassTest : public GpuTest {
protected:
    // The base set-up comes first, as it creates the device that the programs and the quad are
    // built on.
    void SetUp() override {
        GpuTest::SetUp();
        glRecorderStop();  // pixels only here
        setShaderChecks(true);
        set.device = &device;
        // Rows count from 0, so sources 1, 2 and 6 are rows 0, 1 and 5. The same numbers are the
        // slots given to pass.
        for (int32_t row : {0, 1, 5}) ASSERT_TRUE(buildProgram(&set, row));
        quad = buildFullScreenQuad(&device);
    }
    RenderTarget makeTarget(int32_t width, int32_t height, int32_t format) {
        TextureHandle colour = createRenderTargetTexture(&device, width, height, format);
        return {createFramebuffer(&device, &colour, 1), 0, 0, width, height};
    }
    // Draws with whatever uniforms the material holds at the call. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void pass(int32_t slot, const RenderTarget& target) {
        material.program = set.programs[slot];
        ASSERT_GE(material.program.index, 0);
        drawMesh(&device, material, target, kStateOverlay, quad);
        ASSERT_EQ(gl.glGetError(), GL_NO_ERROR);
    }
    ProgramSet set;
    GpuMesh quad;
    // Keeps its uniforms from one pass to the next, so tests that loop over cases set the count to
    // 0 first. GoogleTest makes a new fixture for each test, so the others start empty.
    Material material;
};

TEST_F(PassTest, BlurSpreadsOneTexelWithTheNineWeights) {
    // The centre weight, then those for 1 to 4 texels away on either side. 0.227027 + 2 * 0.386487
    // is about 1, so the blur keeps the total brightness.
    const float weights[5] = {0.227027f, 0.194595f, 0.121622f, 0.0540541f, 0.0162162f};
    struct Case {
        int32_t width, height;
        bool horizontal;
    } cases[] = {{16, 4, true}, {4, 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontal);
        // A line of (1, 2, 0, 1) across the other axis at position 8.
        std::vector<float> pixels(static_cast<size_t>(c.width * c.height * 4), 0.0f);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                if ((c.horizontal ? x : y) == 8) {
                    // Unequal channels show up any mixing between them, and the 2 would be lost if
                    // a step clamped to 1. In the 16 by 4 case, x = 8 and y = 1 give (16 + 8) * 4
                    // = 96.
                    float* p = &pixels[static_cast<size_t>((y * c.width + x) * 4)];
                    p[0] = 1.0f;
                    p[1] = 2.0f;
                    p[3] = 1.0f;
                }
        TextureHandle source = defineTexture(&device, createTexture(&device), c.width, c.height,
                                       kFormatRgba32f, pixels.data(), kNearestClamped);
        RenderTarget target = makeTarget(c.width, c.height, kFormatRgba32f);
        material.uniforms.count = 0;
        appendScreenQuadUniforms(material.uniforms);
        appendUniform(material.uniforms, uniformTexture("s_", source));
        // The step is one texel along the blurred axis, 1/16 = 0.0625, and zero along the other.
        appendUniform(material.uniforms,
                      c.horizontal ? uniformVec2("_m", 1.0f / c.width, 0.0f) : uniformVec2("_m", 0.0f, 1.0f / c.height));
        pass(1, target);

        // No expected value is negative, so a read that writes nothing cannot pass for black.
        std::vector<float> out(pixels.size(), -1.0f);
        gl.glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_FLOAT, out.data());
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                // Distance from the line picks the weight: x = 5 gives k = 3, so red is 0.0540541
                // and green twice that, while x = 3 gives k = 5 and 0. The k <= 4 test also keeps
                // the index inside the array.
                int32_t k = std::abs((c.horizontal ? x : y) - 8);
                float w = k <= 4 ? weights[k] : 0.0f;
                const float* p = &out[static_cast<size_t>((y * c.width + x) * 4)];
                EXPECT_NEAR(p[0], w, 1e-5f) << x << "," << y;
                EXPECT_NEAR(p[1], 2.0f * w, 1e-5f) << x << "," << y;
                EXPECT_NEAR(p[2], 0.0f, 1e-6f);
                EXPECT_NEAR(p[3], w, 1e-5f);
            }
        }
    }
}

TEST_F(PassTest, CopyReproducesTheSourceRowForRow) {
    const int32_t w = 8, h = 5;
    std::vector<uint8_t> pixels(w * h * 4);
    // 37 is odd, so the values modulo 256 do not repeat within these 160 bytes, and a swapped row,
    // column or channel changes the result.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    // Render-target sampling (linear) as the show's copies use.
    TextureHandle source = defineTexture(&device, createTexture(&device), w, h, kFormatRgba8, pixels.data(),
                                   kSamplingRenderTarget);
    RenderTarget target = makeTarget(w, h, kFormatRgba8);
    appendScreenQuadUniforms(material.uniforms);
    appendUniform(material.uniforms, uniformTexture("s_", source));
    pass(5, target);
    std::vector<uint8_t> out(pixels.size(), 0);
    // A row is 8 * 4 = 32 bytes, a multiple of GL's default pack alignment of 4, so the rows
    // arrive without padding and compare directly.
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out, pixels);
}

TEST_F(PassTest, RenderTargetsFilterOnlyBilinearly) {
    // A render target (defined without pixels, as every pass's target is) then given a line of
    // ones at column 8: the horizontal blur reads it through its own linear filter and must give
    // the nine weights and nothing wider. Extra anisotropic taps on a single-level target smear
    // every full-screen pass of the show on software rasterisers.
    const int32_t w = 16, h = 16;
    const float weights[5] = {0.227027f, 0.194595f, 0.121622f, 0.0540541f, 0.0162162f};
    std::vector<float> pixels(static_cast<size_t>(w * h * 4), 0.0f);
    for (int32_t y = 0; y < h; ++y) pixels[static_cast<size_t>((y * w + 8) * 4)] = 1.0f;
    TextureHandle source = createRenderTargetTexture(&device, w, h, kFormatRgba32f);
    GLint previous = 0;  // the unit cache stays true
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    // The upload goes straight to the GL texture, since createRenderTargetTexture takes no pixels.
    // glTexImage2D leaves the filter settings alone, so those under test stay in force.
    gl.glBindTexture(GL_TEXTURE_2D, device.textures.items[source.index].name);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, pixels.data());
    gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    RenderTarget target = makeTarget(w, h, kFormatRgba32f);
    appendScreenQuadUniforms(material.uniforms);
    appendUniform(material.uniforms, uniformTexture("s_", source));
    // Steps of a whole texel land on texel centres, where a linear filter returns one texel
    // unmixed; that is why the plain weights are expected.
    appendUniform(material.uniforms, uniformVec2("_m", 1.0f / w, 0.0f));
    pass(1, target);
    std::vector<float> out(pixels.size(), -1.0f);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
    // Rows 0, 5, 10 and 15 are checked, which takes in both edges.
    for (int32_t y = 0; y < h; y += 5)
        for (int32_t x = 0; x < w; ++x) {
            int32_t k = std::abs(x - 8);
            EXPECT_NEAR(out[static_cast<size_t>((y * w + x) * 4)], k <= 4 ? weights[k] : 0.0f, 1e-4f)
                << x << "," << y;
        }
}

TEST_F(PassTest, LoadingBarFillsToTheProgressAndFadesOut) {
    const int32_t w = 120, h = 400;
    RenderTarget target = makeTarget(w, h, kFormatRgba8);
    // Rows 179 and 180 (from the bottom) straddle the line at uv.y = 0.45.
    struct Case {
        float progress;
        int32_t x, row;
        float intensity;
    } cases[] = {
        {0.5f, 30, 179, 0.7f},  {0.5f, 30, 180, 0.7f}, {0.5f, 90, 180, 0.1f}, {0.5f, 5, 180, 0.0f},
        {0.5f, 115, 180, 0.0f}, {0.5f, 30, 100, 0.0f}, {0.5f, 30, 300, 0.0f}, {0.9f, 30, 180, 0.35f},
        {0.9f, 90, 180, 0.35f}, {1.0f, 30, 180, 0.0f}, {0.0f, 30, 180, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.progress << " " << c.x << " " << c.row);
        material.uniforms.count = 0;
        appendScreenQuadUniforms(material.uniforms);
        appendUniform(material.uniforms, uniformFloat("_T", c.progress));
        pass(0, target);
        uint8_t p[4];
        gl.glReadPixels(c.x, c.row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        float expected = c.intensity * 255.0f;
        // 0.7 * 255 is 178.5, so the tolerance accepts 178 or 179 whichever way the driver rounds.
        // Alpha has to match as well.
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(p[ch], expected, 1.01f) << ch;
    }
}

}  // namespace
