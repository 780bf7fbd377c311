// The show built once per test process, headless at "Low" and an odd render size (so half-size
// targets round down), with the loading-bar ticks counted and shader checks on; plus helpers
// to read back pixels and to save frames for looking at them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "platform/platform.h"
#include "render/show.h"
#include "tools/headless/headless_show.h"  // readPixels

struct BuiltShow {
    DisplayWindow* window;
    GpuDevice* device;
    Show* show;
    DisplayConfig config;
    int32_t ticks;
    int32_t ticksWithPrograms;
};

constexpr int32_t kTestWidth = 181;
constexpr int32_t kTestHeight = 101;

// Builds on the first call; later calls return the same show.
BuiltShow& builtShow();

// Writes the pixels as a PNG into $NOCTIL_TEST_FRAMES when that variable is set (Linux).
void saveFrame(const std::string& name, const std::vector<uint8_t>& rgba, int32_t width,
               int32_t height);

// Mean of one channel (0 red .. 2 blue, 3 = the mean of rgb) over a rectangle of pixels
// (x0, y0 from the bottom-left, inclusive, exclusive ends).
double regionMean(const std::vector<uint8_t>& rgba, int32_t width, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1, int channel = 3);
