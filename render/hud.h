// The viewer's read-out: a few lines of text (show time, shot and scene, frame rate, CPU time
// of the last frame, pause, loop and sound state) in the window's top-left corner, drawn over
// the finished picture with the show's copy program and a 5 x 7 bitmap font of its own.
#pragma once
#include <cstdint>
#include <string>

#include "gpu/draw.h"
#include "gpu/program.h"
#include "gpu/texture.h"

struct HudFigures {
    int32_t showTime;     // ms
    int32_t shot;         // 0..33
    int32_t scene;        // 1..7
    float fps;            // frames presented per second, over the last half second or so
    float cpuMs;          // CPU time of the main thread for the last frame
    bool paused;
    bool looping;
    int32_t soundReadyMs; // show time the soundtrack is rendered up to; -1: past the picture
};

// The read-out's lines, '\n' between them, in the font's upper case.
std::string hudText(const HudFigures& figures);

constexpr int32_t kHudColumns = 40;  // characters per line the texture holds
constexpr int32_t kHudLines = 3;
constexpr int32_t kHudGlyphWidth = 5, kHudGlyphHeight = 7;
constexpr int32_t kHudCellWidth = 6, kHudCellHeight = 9;  // glyph plus spacing
constexpr int32_t kHudMargin = 3;
constexpr int32_t kHudTextureWidth = 2 * kHudMargin + kHudColumns * kHudCellWidth - 1;
constexpr int32_t kHudTextureHeight = 2 * kHudMargin + kHudLines * kHudCellHeight - 2;

// Text into an RGBA8 image of kHudTextureWidth x kHudTextureHeight, bottom row first: white
// glyphs on a translucent black box. Characters outside the font draw as '?'; lines and
// columns beyond the image are cut off.
void rasterizeHudText(const char* text, uint8_t* rgba);

struct Hud {
    GpuDevice* device;
    TextureHandle texture;
    GpuMesh quad;
    Material material;      // the copy program, blended over the picture
    RenderTarget target;    // the corner of the window it covers
    uint8_t pixels[kHudTextureWidth * kHudTextureHeight * 4];
};

// Makes the read-out's texture and quad on the device (once); scales the box with the window
// (twice the size from 720 rows up).
Hud& initHud(Hud& hud, GpuDevice* device, const ProgramSet& programs, int32_t windowWidth,
             int32_t windowHeight);
// Draws the figures into the window (after the frame's post chain, before the swap).
void drawHud(Hud& hud, const HudFigures& figures);
