// The show as the render benchmarks build it: a headless window, a fresh device and the whole
// content build at one size and quality (render and window size the same).
#pragma once
#include <cstdint>

#include "render/show.h"
#include "tools/headless/headless_show.h"

// beforeBuild (may be null) runs once the device is set up, right before the content build.
inline Show* buildBenchShow(int32_t width, int32_t height, int32_t quality,
                            void (*beforeBuild)() = nullptr) {
    openHeadlessWindow(width, height);
    GpuDevice* device = createHeadlessDevice();
    if (beforeBuild) beforeBuild();
    return buildShow(device, windowedConfig(width, height, quality));
}
