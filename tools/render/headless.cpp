/*
 * Turns the parsed options into the launch settings the show starts with, and copies the window's
 * back buffer into memory or into a PNG. The GL functions are looked up by name through the
 * platform layer, so a GL context must be current during a read-back. Pixels travel bottom row
 * first from glReadPixels to the PNG writer, with no flip in between.
 */
#include "tools/render/headless.h"

#include "platform/platform.h"
#include "tools/render/png_write.h"

namespace {
constexpr unsigned kGL_RGBA = 0x1908;
constexpr unsigned kGL_UNSIGNED_BYTE = 0x1401;
constexpr unsigned kGL_BACK = 0x0405;
constexpr unsigned kGL_READ_BUFFER = 0x0C02;
constexpr unsigned kGL_PACK_ALIGNMENT = 0x0D05;
constexpr unsigned kGL_READ_FRAMEBUFFER = 0x8CA8;
constexpr unsigned kGL_READ_FRAMEBUFFER_BINDING = 0x8CAA;
constexpr unsigned kGL_PIXEL_PACK_BUFFER = 0x88EB;
constexpr unsigned kGL_PIXEL_PACK_BUFFER_BINDING = 0x88ED;

using GetIntegervFn = void (*)(unsigned, int*);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using UnsignedFn = void (*)(unsigned);
using BindFn = void (*)(unsigned, unsigned);
using PixelStoreiFn = void (*)(unsigned, int);

template <class F>
F gl(const char* name) {
    return reinterpret_cast<F>(platformGLProc(name));
}
}  // namespace

void renderLaunchSettings(const RenderOptions& o, LaunchSettings* s) {
    s->accepted = 1;
    s->fullscreen = (o.windowWidth != o.width || o.windowHeight != o.height) ? 1 : 0;
    s->width = o.width;
    s->height = o.height;
    s->monitorLeft = 0;
    s->monitorTop = 0;
    s->monitorWidth = o.windowWidth;
    s->monitorHeight = o.windowHeight;
    s->dpi = 96;
    s->aspectRatio = float(o.windowWidth) / float(o.windowHeight);  // square pixels
    s->quality = o.quality;
}

void readWindowPixels(int width, int height, std::vector<uint8_t>* rgba) {
    // The statics make each lookup happen once, on the first read-back; later frames reuse the
    // pointers.
    static const auto getIntegerv = gl<GetIntegervFn>("glGetIntegerv");
    static const auto readPixels = gl<ReadPixelsFn>("glReadPixels");
    static const auto readBuffer = gl<UnsignedFn>("glReadBuffer");
    static const auto bindFramebuffer = gl<BindFn>("glBindFramebuffer");
    static const auto bindBuffer = gl<BindFn>("glBindBuffer");
    static const auto pixelStorei = gl<PixelStoreiFn>("glPixelStorei");

    int fbo = 0, buffer = 0, align = 4, pack = 0;
    getIntegerv(kGL_READ_FRAMEBUFFER_BINDING, &fbo);
    getIntegerv(kGL_PIXEL_PACK_BUFFER_BINDING, &pack);
    getIntegerv(kGL_PACK_ALIGNMENT, &align);
    bindFramebuffer(kGL_READ_FRAMEBUFFER, 0);
    // The read buffer is state of the bound read framebuffer, so it is queried after framebuffer 0
    // is bound. Asked earlier, it would give the setting of the show's own framebuffer.
    getIntegerv(kGL_READ_BUFFER, &buffer);
    // While a pixel pack buffer is bound, glReadPixels takes its pointer as an offset into that
    // buffer; with 0 bound it writes to our memory.
    bindBuffer(kGL_PIXEL_PACK_BUFFER, 0);
    readBuffer(kGL_BACK);
    pixelStorei(kGL_PACK_ALIGNMENT, 4);

    rgba->assign(size_t(width) * size_t(height) * 4, 0);
    readPixels(0, 0, width, height, kGL_RGBA, kGL_UNSIGNED_BYTE, rgba->data());

    pixelStorei(kGL_PACK_ALIGNMENT, align);
    // Put back while framebuffer 0 is still bound, since the value belongs to it; the show's
    // framebuffer is bound again last.
    readBuffer(unsigned(buffer));
    bindBuffer(kGL_PIXEL_PACK_BUFFER, unsigned(pack));
    bindFramebuffer(kGL_READ_FRAMEBUFFER, unsigned(fbo));
}

bool writeWindowPng(const std::string& path, int width, int height, std::string* error) {
    std::vector<uint8_t> rgba;
    readWindowPixels(width, height, &rgba);
    return writePngBottomUp(path, width, height, rgba.data(), error);
}
