// Frames of scenes 5 and 7 through the frame driver, headless at the test size: every shot lit,
// not flat and finite; the glow's shifted shader time; the camera on the water line; black
// after the fade; stored references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gpu/gl_recorder.h"
#include "render/frame.h"
#include "render/scenes/city.h"
#include "render/scenes/rising_city.h"
#include "surface_fixture.h"

namespace {

class CityFrames : public ::testing::Test {
protected:
    void SetUp() override { builtShow(); }
};

// The sunken city is lit only by the group's lamps and two spots in a dense medium, so most of
// a frame is near black (means of 5 to 7 of 255 in shot 12): lit means a part of the frame is
// clearly bright, where a frame without light keeps only the dither (at most 10 of 255).
void expectDarkLitFrame(const Frame& frame, const std::string& what) {
    SCOPED_TRACE(what);
    int64_t bad = 0;
    for (size_t i = 0; i < frame.scene.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(frame.scene[i + c])) ++bad;
    EXPECT_EQ(bad, 0) << "NaN or infinite values in the scene";
    std::vector<int32_t> grey;
    for (size_t i = 0; i < frame.window.size(); i += 4)
        grey.push_back((frame.window[i] + frame.window[i + 1] + frame.window[i + 2]) / 3);
    std::sort(grey.begin(), grey.end());
    const int32_t bright = grey[grey.size() * 98 / 100];
    const int32_t median = grey[grey.size() / 2];
    EXPECT_GT(bright, 24) << "black";
    EXPECT_GT(bright - median, 8) << "flat";
}

TEST_F(CityFrames, EveryShotOfTheCityIsLit) {
    // Two times in each of shots 12 to 16, 26 and 28; the motes do not decide these checks.
    for (int32_t t : {95400, 100500, 102000, 108000, 110500, 113000, 114500, 116800, 118000,
                      123500, 174500, 179000, 184000, 188000})
        expectDarkLitFrame(renderShowFrame(t, false), "t = " + std::to_string(t));
}

TEST_F(CityFrames, EveryShotOfTheRisingCityIsLit) {
    // Two or three times in each of shots 29 to 33.
    for (int32_t t : {189000, 191000, 192500, 196500, 198500, 203500, 207000, 210000, 212000,
                      218000, 227000})
        expectLitFrame(renderShowFrame(t, false), "t = " + std::to_string(t));
}

TEST_F(CityFrames, BlackAfterTheFade) {
    for (int32_t t : {229376, 232000, 234600, 235000}) {
        const Frame f = renderShowFrame(t, false);
        int32_t brightest = 0;
        double sum = 0.0;
        for (size_t i = 0; i < f.window.size(); i += 4)
            for (int c = 0; c < 3; ++c) {
                brightest = std::max<int32_t>(brightest, f.window[i + c]);
                sum += f.window[i + c];
            }
        // Only the dither (at most 10/255) is left.
        EXPECT_LE(brightest, 11) << t;
        EXPECT_LT(sum / (0.75 * static_cast<double>(f.window.size())), 6.0) << t;
    }
}

TEST_F(CityFrames, ColourPassSeesShaderTimeShiftedByHundredNinetySeconds) {
    BuiltShow& b = builtShow();
    auto* city = showScene<CityScene>(5);
    const GLuint glow = b.device->programs.items[b.show->programs.programs[23].index].program;
    const GLint location = gl.glGetUniformLocation(glow, "A_");
    ASSERT_GE(location, 0);
    const CameraState camera = {{365.5f, 80.0f, 42.75f},
                                normalize(Quat{0.06f, 0.31f, 0.0f, 0.85f}), 0.52f};
    const RenderTarget target = {b.show->mainFramebuffer, 0, 0, b.show->renderWidth,
                                 b.show->renderHeight};
    glRecorderStart();
    glRecorderClear();
    city->render(201000, &camera, &target);
    const int32_t calls = glRecorderCount();
    const int32_t useProgram = glFunctionId("glUseProgram");
    const int32_t uniform1f = glFunctionId("glUniform1fv");
    GLuint current = 0;
    std::vector<double> seen;
    for (int32_t i = 0; i < calls && i < kGlRecorderCapacity; ++i) {
        const GlCall& c = glRecorderCall(i);
        if (c.function == useProgram) current = static_cast<GLuint>(c.integers[0]);
        if (c.function == uniform1f && current == glow && c.integers[0] == location)
            seen.push_back(c.payloadFloat(0));
    }
    glRecorderStop();
    ASSERT_FALSE(seen.empty()) << "the posts were not drawn";
    for (double a : seen) EXPECT_NEAR(a, 11.0, 1e-6);  // glow factor (11 - 10) / 12
}

TEST_F(CityFrames, CameraOnTheWaterLineSeesTheUnderwaterSide) {
    BuiltShow& b = builtShow();
    auto* rising = showScene<RisingCityScene>(7);
    const RenderTarget target = {b.show->mainFramebuffer, 0, 0, b.show->renderWidth,
                                 b.show->renderHeight};
    const int32_t t = 60000;
    const WaterMedia media = risingCityMedia(t);
    const Quat level = quatFromAxisAngle(0.3f, 0.0f, 1.0f, 0.0f);
    for (float y : {0.0f, 0.01f, -0.01f}) {
        const CameraState camera = {{250.0f, y, 200.0f}, level, 0.7f};
        rising->render(t, &camera, &target);
        const bool above = y > 0.0f;
        EXPECT_EQ(rising->above, above) << y;
        const FogParams& expected = above ? media.above : media.below;
        EXPECT_FLOAT_EQ(rising->fog.density, expected.density) << y;
        EXPECT_FLOAT_EQ(rising->fog.colour.x, expected.colour.x) << y;
    }
    EXPECT_GT(media.below.density, 0.0f);  // the two sides differ
}

TEST_F(CityFrames, MatchStoredReferences) {
    // The temple in the late visit, the city breaking the surface, the risen city.
    for (int32_t t : {184000, 200900, 219000})
        expectMatchesReference(renderShowFrame(t), "city_" + std::to_string(t));
}

}  // namespace
