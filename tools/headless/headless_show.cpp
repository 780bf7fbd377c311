/*
 * Sets up in steps what a program needs to draw without the main sequence. The window comes first,
 * because the device is set up on its GL context; buildShow then fills a show on that device, and
 * readPixels copies a framebuffer back to memory.
 */
#include "tools/headless/headless_show.h"

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "core/task_pool.h"
#include "gpu/gl.h"
#include "gpu/texture.h"
#include "platform/platform.h"
#include "shell/settings.h"

DisplayWindow* openHeadlessWindow(int32_t width, int32_t height) {
    static DisplayWindow* window = nullptr;
    // Later calls skip the setup and ignore their width and height.
    if (window == nullptr) {
        setDefaultTaskPool({platformProcessorCount()});
        buildRotationTable();
        buildCameraTracks(nullptr);
        window = platformCreateWindow(width, height, 0, 0, 4096, 4096, false);
    }
    return window;
}

DisplayConfig windowedConfig(int32_t width, int32_t height, int32_t quality) {
    DisplayConfig c;
    c.renderWidth = c.windowWidth = width;
    c.renderHeight = c.windowHeight = height;
    c.fullscreen = 0;
    c.qualityUp = qualityUpFactor(quality);
    c.qualityDown = qualityDownFactor(quality);
    return c;
}

GpuDevice* createHeadlessDevice() {
    auto* device = static_cast<GpuDevice*>(heapAllocateZeroed(1, sizeof(GpuDevice)));
    return createDevice(device);
}

Show* buildShow(GpuDevice* device, const DisplayConfig& config) {
    Show* show = createShow(device);
    buildContent(show, &config);
    gl.glFinish();
    return show;
}

std::vector<uint8_t> readPixels(GpuDevice* device, FramebufferHandle framebuffer, int32_t width,
                                int32_t height) {
    // The cast comes first so that the whole product is computed as size_t, not int32_t.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    bindFramebuffer(device, {framebuffer, 0, 0, width, height});
    // Rows must follow each other without padding to fit the buffer; an alignment of 8 would pad
    // rows of odd width.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}
