// The --mesh mode is not available yet: its subsystem replaces this file with the real mode.
#include <cstdio>

#include "tools/render/modes.h"

int renderMeshPreview(const RenderOptions&) {
    std::fprintf(stderr, "noctil-render: --mesh is not available yet\n");
    return 1;
}
