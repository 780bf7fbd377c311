// The --texture mode is not available yet: its subsystem replaces this file with the real mode.
#include <cstdio>

#include "tools/render/modes.h"

int renderTexturePreview(const RenderOptions&) {
    std::fprintf(stderr, "noctil-render: --texture is not available yet\n");
    return 1;
}
