// A show without the main sequence, for the tests, the benchmarks and the developer tools: the
// GL window (headless under SDL's offscreen driver), the tables the static constructors build,
// a windowed display config, a content build on a fresh device, and reading back its pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "gpu/device.h"
#include "render/display_config.h"
#include "render/show.h"

struct DisplayWindow;

// The first call builds the rotation table and the camera tracks and opens a window of the
// given size (its GL context current); later calls return that window.
DisplayWindow* openHeadlessWindow(int32_t width, int32_t height);
// Render and window size w x h, windowed, the factors of quality 0 "Low" .. 2 "High".
DisplayConfig windowedConfig(int32_t width, int32_t height, int32_t quality);
// A device of its own on the heap (its tables hold one build), set up on the current context.
GpuDevice* createHeadlessDevice();
// The show on device with its content built (finished on the GPU).
Show* buildShow(GpuDevice* device, const DisplayConfig& config);
// RGBA8 pixels of a framebuffer (-1 = the window), bottom row first.
std::vector<uint8_t> readPixels(GpuDevice* device, FramebufferHandle framebuffer, int32_t width,
                                int32_t height);
