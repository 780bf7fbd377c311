// The viewer's read-out: its text, the bitmap font's rasterisation and the box drawn over the
// window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/texture.h"
#include "render/hud.h"
#include "show_fixture.h"

namespace {

HudFigures figures() {
    HudFigures f{};
    f.showTime = 200017;
    f.shot = 31;
    f.scene = 7;
    f.fps = 24.25f;
    f.cpuMs = 12.34f;
    f.soundReadyMs = -1;
    return f;
}

TEST(HudText, Lines) {
    HudFigures f = figures();
    EXPECT_EQ(hudText(f), "TIME 200.017 S  SHOT 31  SCENE 7\n24.2 FPS  CPU 12.3 MS\nPLAYING");
    f.paused = true;
    f.looping = true;
    f.soundReadyMs = 41999;
    f.showTime = 5;
    EXPECT_EQ(hudText(f),
              "TIME 0.005 S  SHOT 31  SCENE 7\n24.2 FPS  CPU 12.3 MS\nPAUSED  LOOP SHOT  SOUND AT 41 S");
}

// Texel (x, y) counted from the top-left; the image is stored bottom row first.
const uint8_t* texel(const std::vector<uint8_t>& rgba, int x, int y) {
    return &rgba[(size_t(kHudTextureHeight - 1 - y) * kHudTextureWidth + x) * 4];
}

TEST(HudRaster, GlyphsOnTheBox) {
    std::vector<uint8_t> rgba(size_t(kHudTextureWidth) * kHudTextureHeight * 4);
    rasterizeHudText("1\nL?", rgba.data());
    // '1' in the first cell: its top row is 00100, its bottom row 01110.
    const int x0 = kHudMargin, y0 = kHudMargin;
    EXPECT_EQ(texel(rgba, x0 + 2, y0)[0], 255);
    EXPECT_EQ(texel(rgba, x0 + 2, y0)[3], 255);
    EXPECT_EQ(texel(rgba, x0, y0)[0], 0) << "box, not glyph";
    EXPECT_GT(texel(rgba, x0, y0)[3], 0) << "the box is translucent";
    EXPECT_LT(texel(rgba, x0, y0)[3], 255);
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(texel(rgba, x0 + x, y0 + 6)[0], 255) << x;
    // 'L' on the second line: its left column is full.
    for (int y = 0; y < kHudGlyphHeight; ++y)
        EXPECT_EQ(texel(rgba, x0, y0 + kHudCellHeight + y)[0], 255) << y;
    // Nothing between the cells.
    for (int y = 0; y < kHudTextureHeight; ++y) EXPECT_EQ(texel(rgba, x0 + 5, y)[0], 0) << y;
}

TEST(HudRaster, UnknownCharactersAndOverlongTextStayInside) {
    std::vector<uint8_t> unknown(size_t(kHudTextureWidth) * kHudTextureHeight * 4);
    std::vector<uint8_t> question(unknown.size());
    rasterizeHudText("~", unknown.data());
    rasterizeHudText("?", question.data());
    EXPECT_EQ(unknown, question);
    std::vector<uint8_t> lower(unknown.size()), upper(unknown.size());
    rasterizeHudText("scene", lower.data());
    rasterizeHudText("SCENE", upper.data());
    EXPECT_EQ(lower, upper);
    // More lines and columns than the box holds: cut off, nothing written outside (ASan).
    std::string longText;
    for (int line = 0; line < kHudLines + 2; ++line) longText += std::string(kHudColumns + 9, '8') + "\n";
    std::vector<uint8_t> full(unknown.size());
    rasterizeHudText(longText.c_str(), full.data());
    EXPECT_EQ(texel(full, kHudMargin + 1, kHudMargin)[0], 255);  // '8' is 01110 on top
}

TEST(HudDraw, BlendsTheBoxIntoTheTopLeftCorner) {
    BuiltShow& b = builtShow();
    static Hud hud;
    initHud(hud, b.device, b.show->programs, kTestWidth, kTestHeight);
    const RenderTarget window{kWindowFramebuffer, 0, 0, kTestWidth, kTestHeight};
    bindFramebuffer(b.device, window);
    clearTarget(b.device, window, 0.5f, 0.5f, 0.5f);
    drawHud(hud, figures());
    const std::vector<uint8_t> px = readPixels(b.device, kWindowFramebuffer, kTestWidth, kTestHeight);
    saveFrame("hud", px, kTestWidth, kTestHeight);
    auto at = [&](int x, int yFromTop) {
        return int(px[(size_t(kTestHeight - 1 - yFromTop) * kTestWidth + x) * 4]);
    };
    const int left = 8, top = 8;  // the margin below 720 rows
    // 'T' of "TIME": its top row is full.
    EXPECT_EQ(at(left + kHudMargin, top + kHudMargin), 255);
    EXPECT_EQ(at(left + kHudMargin + 4, top + kHudMargin), 255);
    // The box darkens what is under it; outside it the picture stays.
    EXPECT_NEAR(at(left + 1, top + 1), 128 * (255 - 150) / 255, 3);
    EXPECT_NEAR(at(left - 2, top + 5), 128, 1);
    EXPECT_NEAR(at(kTestWidth / 2, kTestHeight - 5), 128, 1);
}

}  // namespace
