// noctil-render: the show's content and frames, headless, on a deterministic clock.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "core/memory.h"
#include "core/task_pool.h"
#include "platform/platform.h"
#include "shell/exit_list.h"
#include "shell/static_init.h"
#include "tools/render/modes.h"
#include "tools/render/options.h"
#include "tools/render/progress.h"

namespace {
// Running out of memory ends the run with a message and exit code 1, not an abort: whether in
// a heap call of the libraries or in the standard library.
[[noreturn]] void outOfMemory() { platformFatal("noctil-render: out of memory"); }

void heapFailed(size_t bytes) {
    static char text[96];
    std::snprintf(text, sizeof text, "noctil-render: out of memory (%zu bytes asked for)", bytes);
    platformFatal(text);
}
}  // namespace

int main(int argc, char** argv) {
    platformReserveHeap();
    setDefaultTaskPool({platformProcessorCount()});
    RenderOptions options;
    std::string error;
    switch (parseRenderOptions(argc, argv, &options, &error)) {
        case ParseResult::Help:
            std::fputs(renderUsage().c_str(), stdout);
            return 0;
        case ParseResult::Version:
            printVersion("noctil-render");
            return 0;
        case ParseResult::Error:
            return reportBadCommandLine("noctil-render", error, renderUsage());
        case ParseResult::Ok:
            break;
    }

    // No display needed: SDL's offscreen driver on the software GL, no sound device.
#ifndef _WIN32  // the SDL backend's drivers; the Windows build has no windowed modes
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#endif
    setProgressQuiet(options.quiet);
    guardRenderProcess();
    std::set_new_handler(outOfMemory);
    setHeapFailureHandler(heapFailed);
    if (checkBeforeRendering(options) != 0) return 1;

    // The show's own start-up, so every mode sees the same globals.
    createExitList(processExitList());
    runStaticConstructors(kStaticConstructors, kStaticConstructorCount);

    int code = 0;
    if (options.contentHash) {
        code = printContentHashes(options);
    } else if (options.mesh >= 0) {
        code = renderMeshPreview(options);
    } else if (options.texture >= 0) {
        code = renderTexturePreview(options);
    } else {
        if (!options.join.empty()) code = joinVideos(options);
        else if (!options.video.empty()) code = renderVideo(options);
        else if (!options.at.empty() || options.haveRange) code = renderFrames(options);
        if (code == 0 && !options.wav.empty()) code = renderWav(options);
    }
    exitWithCode(code);
}
