// The show as the render benchmarks build it: a headless window, a fresh device and the whole
// content build at one size and quality (render and window size the same).
#pragma once
#include <cstdint>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "render/show.h"
#include "shell/settings.h"

// beforeBuild (may be null) runs once the device is set up, right before the content build.
inline Show* buildBenchShow(int32_t width, int32_t height, int32_t quality,
                            void (*beforeBuild)() = nullptr) {
    buildRotationTable();
    buildCameraTracks(nullptr);
    platformCreateWindow(width, height, 0, 0, 4096, 4096, false);
    DisplayConfig c = {};
    c.renderWidth = c.windowWidth = width;
    c.renderHeight = c.windowHeight = height;
    c.qualityUp = qualityUpFactor(quality);
    c.qualityDown = qualityDownFactor(quality);
    auto* device = static_cast<GpuDevice*>(heapAllocateZeroed(1, sizeof(GpuDevice)));
    createDevice(device);
    if (beforeBuild) beforeBuild();
    Show* show = createShow(device);
    buildContent(show, &c);
    gl.glFinish();
    return show;
}
