/*
 * Holds one show for the whole process: the first builtShow() call creates the window, device and
 * show in gBuilt, and later calls return that same object. The other helpers work on pixels
 * already read back and do not use gBuilt.
 */
#include "show_fixture.h"

#include <cstdlib>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "gpu/program.h"
#include "render/loader.h"
#include "tools/headless/headless_show.h"
#if defined(NOCTIL_TEST_PNG)
#include "tools/render/png_write.h"
#endif

namespace {

BuiltShow* gBuilt = nullptr;

void countTick(const ProgramSet* programs) {
    ++gBuilt->ticks;
    if (programs) ++gBuilt->ticksWithPrograms;
}

}  // namespace

BuiltShow& builtShow() {
    if (gBuilt) return *gBuilt;
    // Set before anything is built, because countTick writes through gBuilt while buildShow runs.
    gBuilt = new BuiltShow{};
    gBuilt->window = openHeadlessWindow(kTestWidth, kTestHeight);
    gBuilt->device = createHeadlessDevice();
    setShaderChecks(true);
    gBuilt->config = windowedConfig(kTestWidth, kTestHeight, 0);  // "Low"
    setContentTick(countTick);
    gBuilt->show = buildShow(gBuilt->device, gBuilt->config);
    // Unhooked so the two counts cover this build alone.
    setContentTick(nullptr);
    return *gBuilt;
}

void saveFrame(const std::string& name, const std::vector<uint8_t>& rgba, int32_t width,
               int32_t height) {
#if defined(NOCTIL_TEST_PNG)
    const char* dir = std::getenv("NOCTIL_TEST_FRAMES");
    if (!dir) return;
    std::string error;
    writePngBottomUp(std::string(dir) + "/" + name + ".png", width, height, rgba.data(), &error);
#else
    (void)name, (void)rgba, (void)width, (void)height;
#endif
}

double regionMean(const std::vector<uint8_t>& rgba, int32_t width, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1, int channel) {
    double sum = 0.0;
    int64_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            // The rectangle must lie inside the image. With width 181, pixel (2, 1) starts at byte
            // (181 + 2) * 4 = 732.
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            sum += channel == 3 ? (p[0] + p[1] + p[2]) / 3.0 : p[channel];
            ++n;
        }
    // An empty rectangle gives 0.
    return n ? sum / static_cast<double>(n) : 0.0;
}
