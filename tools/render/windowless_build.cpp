// The modes of noctil-render that the Windows build leaves out: they need a GL window or the
// PNG library. Each says so and fails; --content-hash is the mode this build is for.
#include <cstdio>

#include "platform/platform.h"
#include "tools/render/modes.h"

namespace {
int notInThisBuild(const char* mode) {
    std::fprintf(stderr,
                 "noctil-render: %s needs the Linux build; this build has --content-hash\n",
                 mode);
    return 1;
}
}  // namespace

int renderFrames(const RenderOptions&) { return notInThisBuild("rendering frames"); }
int renderWav(const RenderOptions&) { return notInThisBuild("--wav"); }
int renderMeshPreview(const RenderOptions&) { return notInThisBuild("--mesh"); }
int renderTexturePreview(const RenderOptions&) { return notInThisBuild("--texture"); }
int renderVideo(const RenderOptions&) { return notInThisBuild("--video"); }
uint64_t peakMemoryOf(const RenderOptions&) { return 0; }
int joinVideos(const RenderOptions&) { return notInThisBuild("--join"); }
// Its one mode writes only to standard output.
int checkBeforeRendering(const RenderOptions&) { return 0; }
void guardRenderProcess() {
    platformSetFatalBox([](const char*, const char*) {});
}
