// The minimal frame until the content build lands: the window is cleared to a dark colour.
#include "render/show.h"

#include <cstdlib>

#include "platform/platform.h"

#if defined(_WIN32)
#define SHOW_GLAPI __stdcall
#else
#define SHOW_GLAPI
#endif

namespace {
constexpr unsigned kColorBufferBit = 0x4000;
using ViewportFn = void(SHOW_GLAPI*)(int, int, int, int);
using ClearColorFn = void(SHOW_GLAPI*)(float, float, float, float);
using ClearFn = void(SHOW_GLAPI*)(unsigned);
}  // namespace

struct Show {
    GpuDevice* device;
    DisplayConfig config;
    ViewportFn viewport;
    ClearColorFn clearColor;
    ClearFn clear;
};

Show* constructShow(GpuDevice* device) {
    auto* show = static_cast<Show*>(std::calloc(1, sizeof(Show)));
    show->device = device;
    return show;
}

Show* buildContent(Show* show, const DisplayConfig* config) {
    show->config = *config;
    show->viewport = reinterpret_cast<ViewportFn>(platformGLProc("glViewport"));
    show->clearColor = reinterpret_cast<ClearColorFn>(platformGLProc("glClearColor"));
    show->clear = reinterpret_cast<ClearFn>(platformGLProc("glClear"));
    return show;
}

void renderFrame(Show* show, int32_t) {
    show->viewport(0, 0, show->config.windowWidth, show->config.windowHeight);
    show->clearColor(0.02f, 0.03f, 0.06f, 1.0f);
    show->clear(kColorBufferBit);
}

void destroyShow(Show* show) { std::free(show); }
