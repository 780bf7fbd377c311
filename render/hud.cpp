/*
 * Draws a small status box over the finished picture. The figures become three lines of text, the
 * text is rasterized on the CPU into an RGBA buffer with a built-in 5 by 7 font, and the buffer is
 * uploaded to a texture and blended into the window. initHud must run once before drawHud; it
 * creates the texture, quad, material and target that each draw reuses. Text and pixels are
 * rebuilt on every draw, so nothing carries over from the previous frame.
 */
#include "render/hud.h"

#include <cstdio>
#include <cstring>

namespace {

// Straight alpha over the picture.
constexpr BlendState kBlendOver = {GL_FUNC_ADD,  GL_FUNC_ADD,
                                   GL_SRC_ALPHA, GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// Nearest texels: the glyphs stay sharp when the box is scaled up.
constexpr TextureSampling kSamplingGlyphs = {GL_NEAREST,       GL_NEAREST,      1.0f,
                                             GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};

// Opacity of the black background: 150 / 255 is about 0.59, so some 41% of the picture shows
// through.
constexpr uint8_t kBoxAlpha = 150;

// One character of the font. Rows run from top to bottom, and the font table is searched by c, so
// its order matters only for the last entry.
struct Glyph {
    char c;
    uint8_t rows[kHudGlyphHeight];  // five bits each, the leftmost pixel highest
};

// clang-format off
constexpr Glyph kFont[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'/', {0b00001, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b10000}},
    {'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
    {')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
    {'%', {0b11000, 0b11001, 0b00010, 0b00100, 0b01000, 0b10011, 0b00011}},
    {'?', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b00000, 0b00100}},
};
// clang-format on

const Glyph& glyphFor(char c) {
    // The font has capitals only, so lowercase letters are folded onto them.
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.c == c) return g;
    // Characters without a glyph are drawn as the table's last entry, so '?' must stay last when
    // glyphs are added.
    return kFont[sizeof(kFont) / sizeof(kFont[0]) - 1];  // '?'
}

}  // namespace

// Builds exactly three lines with two newlines between them and none at the end; rasterizeHudText
// relies on the newlines to change rows.
std::string hudText(const HudFigures& f) {
    char line[3][64];
    // Whole seconds and the remaining milliseconds, padded to three digits: 5050 prints as 5.050,
    // where a plain %d would give 5.50.
    std::snprintf(line[0], sizeof line[0], "TIME %d.%03d S  SHOT %d  SCENE %d", f.showTime / 1000,
                  f.showTime % 1000, f.shot, f.scene);
    std::snprintf(line[1], sizeof line[1], "%.1f FPS  CPU %.1f MS", double(f.fps), double(f.cpuMs));
    std::string state = f.paused ? "PAUSED" : "PLAYING";
    if (f.looping) state += "  LOOP SHOT";
    // A negative value means there is no sound time to show, and the note is left out.
    if (f.soundReadyMs >= 0) {
        char sound[40];
        // Integer division cuts to whole seconds, so 12999 shows as 12.
        std::snprintf(sound, sizeof sound, "  SOUND AT %d S", f.soundReadyMs / 1000);
        state += sound;
    }
    std::snprintf(line[2], sizeof line[2], "%s", state.c_str());
    return std::string(line[0]) + "\n" + line[1] + "\n" + line[2];
}

// rgba must hold kHudTextureWidth * kHudTextureHeight * 4 bytes. The whole box is reset to
// translucent black first, which wipes the previous text; glyph pixels then go on top.
void rasterizeHudText(const char* text, uint8_t* rgba) {
    for (int32_t i = 0; i < kHudTextureWidth * kHudTextureHeight; ++i) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
        rgba[i * 4 + 3] = kBoxAlpha;
    }
    int32_t column = 0, row = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            ++row;
            column = 0;
            continue;
        }
        // Lines beyond the last row are dropped; without this the writes would leave the buffer.
        if (row >= kHudLines) break;
        // A line that is too long is cut at the right edge instead of wrapping. The loop still
        // walks the rest of it, to find the newline that starts the next row.
        if (column < kHudColumns) {
            const Glyph& g = glyphFor(*p);
            // The cell's top-left pixel, counted from the top of the box; the flip to texture
            // order comes later.
            const int32_t x0 = kHudMargin + column * kHudCellWidth;
            const int32_t y0 = kHudMargin + row * kHudCellHeight;
            for (int32_t y = 0; y < kHudGlyphHeight; ++y)
                for (int32_t x = 0; x < kHudGlyphWidth; ++x) {
                    // Bit 4 is the leftmost of the five pixels, so the mask runs 0x10, 0x08, 0x04,
                    // 0x02, 0x01 as x goes from 0 to 4. The top row of 'L', 0b10000, sets only x =
                    // 0.
                    if (!(g.rows[y] & (0x10 >> x))) continue;
                    // GL takes the bottom row of a texture first, so the top pixel row goes to the
                    // last row of the buffer. Without the flip the text would stand on its head.
                    const int32_t fromBottom = kHudTextureHeight - 1 - (y0 + y);
                    uint8_t* px = rgba + (fromBottom * kHudTextureWidth + x0 + x) * 4;
                    // White and fully opaque, so the glyphs stay solid while the box around them
                    // is translucent.
                    px[0] = px[1] = px[2] = px[3] = 255;
                }
        }
        ++column;
    }
}

// Fills the caller's Hud and returns the same object. The target is worked out from the window
// height given here, so a change of window size needs it computed again.
Hud& initHud(Hud& hud, GpuDevice* device, const ProgramSet& programs, int32_t windowWidth,
             int32_t windowHeight) {
    hud.device = device;
    hud.texture = createTexture(device);
    // Null pixels only set size, format and sampling; the contents arrive with the first drawHud.
    defineTexture(device, hud.texture, kHudTextureWidth, kHudTextureHeight, kFormatRgba8, nullptr,
                  kSamplingGlyphs);
    hud.quad = buildFullScreenQuad(device);
    hud.material = Material();
    hud.material.program = program(programs, ProgramId::Copy);  // a plain copy of "s_"
    hud.material.blend = kBlendOver;
    // Whole-number scales keep each glyph pixel a square block under nearest sampling.
    const int32_t scale = windowHeight >= 720 ? 2 : 1;
    const int32_t w = kHudTextureWidth * scale, h = kHudTextureHeight * scale;
    const int32_t margin = 8 * scale;
    // Viewport y counts from the bottom: the box sits in the top-left corner (cut off by a
    // window too small for it).
    (void)windowWidth;
    // At a window height of 720 the scale is 2 and the margin 16, so y is 720 - h - 16 and the
    // box's upper edge lies 16 pixels below the window's top.
    hud.target = {kWindowFramebuffer, margin, windowHeight - h - margin, w, h};
    return hud;
}

// hud.pixels is the working buffer for the upload. The target is the window itself, so call this
// after presentFrame and before the buffer swap, or the picture covers the box.
void drawHud(Hud& hud, const HudFigures& figures) {
    rasterizeHudText(hudText(figures).c_str(), hud.pixels);
    defineTexture(hud.device, hud.texture, kHudTextureWidth, kHudTextureHeight, kFormatRgba8,
                  hud.pixels, kSamplingGlyphs);
    Material& m = hud.material;
    // The material is kept between frames; without this reset the appends below would pile up
    // further uniforms on each draw.
    m.uniforms.count = 0;
    appendScreenQuadUniforms(m.uniforms);
    appendUniform(m.uniforms, uniformTexture("s_", hud.texture));
    drawMesh(hud.device, m, hud.target, kStateOverlay, hud.quad);
}
