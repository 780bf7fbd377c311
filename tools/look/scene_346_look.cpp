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
#include "tools/headless/look_show.h"

int main(int argc, char** argv) {
    LookArguments arguments;
    if (!lookArguments(argc, argv, 1, "SHOW_MS...", &arguments)) return 2;
    const int w = arguments.width, h = arguments.height;
    const std::string& out = arguments.outPrefix;
    const LookShow look = buildLookShow(arguments);
    Show* show = look.show;
    const ContentBuildTimes& times = contentBuildTimes();
    std::fprintf(stderr, "content build: programs %.1f s, meshes %.1f s, textures %.1f s, rest %.1f s\n",
                 times.programs, times.meshes, times.textures, times.rest);

    using Clock = std::chrono::steady_clock;
    std::printf("shot\tshow_ms\tframe_ms\tgl_calls\tqueued\n");
    for (int i = LookArguments::kFirstOwn; i < argc; ++i) {
        const int32_t t = std::atoi(argv[i]);
        requestFreshStart(show, t, 60);
        renderFrame(show, t);
        const std::vector<uint8_t> pixels = readPixels(look.device, kWindowFramebuffer, w, h);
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
    platformDestroyWindow(look.window);
    return 0;
}
