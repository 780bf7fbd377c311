// The common start of the programs that render frames to look at (tools/look/): their first
// arguments WIDTH HEIGHT QUALITY(0-2) OUT_PREFIX and the headless show they build from them.
#pragma once
#include <cstdint>
#include <string>

#include "gpu/device.h"
#include "render/show.h"

struct DisplayWindow;

struct LookArguments {
    int32_t width = 0, height = 0, quality = 0;
    std::string outPrefix;
    static constexpr int32_t kFirstOwn = 5;  // index in argv of the first argument after OUT_PREFIX
};

// Reads WIDTH HEIGHT QUALITY OUT_PREFIX; false, after "usage: PROGRAM WIDTH HEIGHT QUALITY
// OUT_PREFIX <ownUsage>" on standard error, when fewer than minimumOwn arguments follow them.
bool lookArguments(int argc, char** argv, int32_t minimumOwn, const char* ownUsage,
                   LookArguments* arguments);

struct LookShow {
    DisplayWindow* window;
    GpuDevice* device;
    Show* show;
};

// The headless window and render size of the arguments, a device, shader checks on, and the
// show built at their quality.
LookShow buildLookShow(const LookArguments& arguments);
