// Not a test: frames and figures of scenes 3, 4 and 6 (the arcade, the columns, the block).
//   scene_346_look WIDTH HEIGHT QUALITY(0-2) OUT_PREFIX SHOW_MS...
// For every show time: the frame after replaying its shot's particle clock (as noctil-render
// does) goes to OUT_PREFIX_<ms>.png; then the frame one particle step later is timed and its GL
// calls and queued items counted, and a line "shot t ms gl-calls items" goes to stdout.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "gpu/gl_recorder.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/particles.h"
#include "render/show.h"
#include "shell/settings.h"
#include "tools/render/png_write.h"
#include "tools/headless/headless_show.h"

static std::vector<uint8_t> readWindow(GpuDevice* device, int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    bindFramebuffer(device, {kWindowFramebuffer, 0, 0, w, h});
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT QUALITY OUT_PREFIX SHOW_MS...\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), q = std::atoi(argv[3]);
    const std::string out = argv[4];
    DisplayWindow* window = openHeadlessWindow(w, h);
    GpuDevice* device = createHeadlessDevice();
    setShaderChecks(true);
    const DisplayConfig c = windowedConfig(w, h, q);
    Show* show = buildShow(device, c);
    const ContentBuildTimes& times = contentBuildTimes();
    std::fprintf(stderr, "content build: programs %.1f s, meshes %.1f s, textures %.1f s, rest %.1f s\n",
                 times.programs, times.meshes, times.textures, times.rest);

    using Clock = std::chrono::steady_clock;
    std::printf("shot\tshow_ms\tframe_ms\tgl_calls\tqueued\n");
    for (int i = 5; i < argc; ++i) {
        const int32_t t = std::atoi(argv[i]);
        requestFreshStart(show, t, 60);
        renderFrame(show, t);
        const std::vector<uint8_t> pixels = readWindow(device, w, h);
        std::string error;
        if (!writePngBottomUp(out + "_" + std::to_string(t) + ".png", w, h, pixels.data(), &error))
            std::fprintf(stderr, "%s\n", error.c_str());

        // The next frame one particle step on, as the frame loop would draw it.
        const int32_t next = t + 16;
        gl.glFinish();
        glRecorderClear();
        glRecorderStart();
        const Clock::time_point start = Clock::now();
        renderFrame(show, next);
        gl.glFinish();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        glRecorderStop();
        const int32_t shot = selectShot(show->shots, next);
        std::printf("%d\t%d\t%.1f\t%d\t%d\n", shot, next, ms, glRecorderCount(),
                    show->drawQueue->count);
        std::fflush(stdout);
    }
    platformDestroyWindow(window);
    return 0;
}
