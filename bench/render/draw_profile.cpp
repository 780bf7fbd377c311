// Where a frame's time goes on the GPU: renders a frame once (shader variants compile), then
// again with every draw and clear finished and timed on its own, and prints the time by
// program and target size, largest first.
// Run headless:
//   SDL_VIDEODRIVER=offscreen bench/render/draw_profile WIDTH HEIGHT QUALITY(0-2) MS [MS...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/particles.h"
#include "render/show.h"
#include "shell/settings.h"
#include "tools/headless/headless_show.h"

namespace {

using Clock = std::chrono::steady_clock;

// The hooks below share this state: the program last bound and the viewport last set say where
// charge files the time of the next draw or clear.
GLuint gProgram = 0;
GLint gViewport[4] = {};
// Keyed by program, viewport width and viewport height; the value holds the summed milliseconds
// and the number of calls.
std::map<std::tuple<GLuint, int32_t, int32_t>, std::pair<double, int32_t>> gCost;
// The function table as it was before the hooks went in. The hooks must call through this copy,
// since going through gl would lead back into themselves.
GlApi gReal;

void charge(Clock::time_point start) {
    // GL queues work, so the clock is read only after the draw has really finished.
    gReal.glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto& slot = gCost[{gProgram, gViewport[2], gViewport[3]}];
    slot.first += ms;
    slot.second += 1;
}

Clock::time_point begin() {
    // Drains earlier work first, so that it is not billed to the draw about to start.
    gReal.glFinish();
    return Clock::now();
}

// Records the name and forwards the call; binding is not timed.
void NOCTIL_GLAPI useProgram(GLuint p) {
    gProgram = p;
    gReal.glUseProgram(p);
}
void NOCTIL_GLAPI viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    // Only the width and height, entries 2 and 3, enter the cost key.
    gViewport[0] = x, gViewport[1] = y, gViewport[2] = w, gViewport[3] = h;
    gReal.glViewport(x, y, w, h);
}
void NOCTIL_GLAPI drawArrays(GLenum m, GLint f, GLsizei c) {
    auto s = begin();
    gReal.glDrawArrays(m, f, c);
    charge(s);
}
void NOCTIL_GLAPI drawElements(GLenum m, GLsizei c, GLenum t, const void* i) {
    auto s = begin();
    gReal.glDrawElements(m, c, t, i);
    charge(s);
}
void NOCTIL_GLAPI drawArraysInstanced(GLenum m, GLint f, GLsizei c, GLsizei n) {
    auto s = begin();
    gReal.glDrawArraysInstanced(m, f, c, n);
    charge(s);
}
void NOCTIL_GLAPI drawElementsInstanced(GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n) {
    auto s = begin();
    gReal.glDrawElementsInstanced(m, c, t, i, n);
    charge(s);
}
void NOCTIL_GLAPI clear(GLbitfield b) {
    const GLuint p = gProgram;
    // A clear uses no program, so its time is filed under 0. The bound program is put back
    // afterwards because later draws may rely on it without another glUseProgram.
    gProgram = 0;
    auto s = begin();
    gReal.glClear(b);
    charge(s);
    gProgram = p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: draw_profile WIDTH HEIGHT QUALITY MS [MS...]\n");
        return 2;
    }
    const int32_t w = std::atoi(argv[1]), h = std::atoi(argv[2]), quality = std::atoi(argv[3]);
    openHeadlessWindow(w, h);
    GpuDevice* device = createHeadlessDevice();
    Show* show = buildShow(device, windowedConfig(w, h, quality));

    // Program names back to their slots.
    std::map<GLuint, int32_t> slotOf;
    for (int32_t i = 0; i < kProgramCount; ++i)
        slotOf[device->programs.items[show->programs.programs[i].index].program] = i;

    for (int a = 4; a < argc; ++a) {
        const int32_t t = std::atoi(argv[a]);
        requestFreshStart(show, t, 60);
        renderFrame(show, t);
        // Keeps what is left of the warm-up frame out of the measured one.
        gl.glFinish();

        // Must come before the entries are replaced, or the hooks would be saved as the real
        // functions.
        gReal = gl;
        gCost.clear();
        gl.glUseProgram = useProgram;
        gl.glViewport = viewport;
        gl.glDrawArrays = drawArrays;
        gl.glDrawElements = drawElements;
        gl.glDrawArraysInstanced = drawArraysInstanced;
        gl.glDrawElementsInstanced = drawElementsInstanced;
        gl.glClear = clear;
        const auto start = Clock::now();
        renderFrame(show, t + 16);
        gl.glFinish();
        // This includes the waits the hooks add, so it is longer than an ordinary frame; what
        // exceeds the drawn sum was spent outside draws and clears.
        const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Takes the hooks out again, so the next time's warm-up frame runs unmeasured and the next
        // save copies real functions.
        gl = gReal;

        std::vector<std::pair<double, std::tuple<GLuint, int32_t, int32_t>>> rows;
        double drawn = 0.0;
        for (auto& [key, cost] : gCost) {
            // The cost goes first in the pair so that the sort orders by time.
            rows.push_back({cost.first, key});
            drawn += cost.first;
        }
        // An ascending sort over reversed iterators leaves the largest cost at the front.
        std::sort(rows.rbegin(), rows.rend());
        std::printf("t = %d: %.1f ms in all, %.1f ms in draws and clears\n", t + 16, total, drawn);
        // At most 25 rows are printed, while the sum above covers all of them.
        for (size_t i = 0; i < rows.size() && i < 25; ++i) {
            auto [p, vw, vh] = rows[i].second;
            const auto& cost = gCost[rows[i].second];
            // Clears, filed under program 0, are shown as program -1.
            std::printf("  %8.1f ms  %4d calls  program %2d  %4d x %d\n", rows[i].first, cost.second,
                        p ? slotOf[p] : -1, vw, vh);
        }
    }
    return 0;
}
