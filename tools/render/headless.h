// Pieces every noctil-render mode shares: the settings the renderer starts the show with and
// the read-back of the window framebuffer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "tools/render/modes.h"

// Accepted settings for the options: the render size and quality; a window size other than
// the render size is a full-screen window on a monitor of that size (the only way the show
// presents at another size).
void renderLaunchSettings(const RenderOptions& options, LaunchSettings* settings);

// Reads the window framebuffer (bottom row first, RGBA8) as the next swap would present it,
// leaving the GL state as it was.
void readWindowPixels(int width, int height, std::vector<uint8_t>* rgba);

// readWindowPixels into a PNG; false with a message on error.
bool writeWindowPng(const std::string& path, int width, int height, std::string* error);
