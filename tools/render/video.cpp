// The --video mode is not available yet: its subsystem replaces this file with the real mode.
#include <cstdio>

#include "tools/render/modes.h"

int renderVideo(const RenderOptions&) {
    std::fprintf(stderr, "noctil-render: --video is not available yet\n");
    return 1;
}
