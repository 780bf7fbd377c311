/*
 * Has the show continue its sequence from the origin the options give up to time t, and measures
 * how long that takes for the note.
 */
#include "tools/render/range_start.h"

#include <chrono>

#include "render/frame.h"
#include "tools/render/options.h"
#include "tools/render/progress.h"

void startRangeSequence(Show* show, const RenderOptions& options, int32_t t) {
    const auto begin = std::chrono::steady_clock::now();
    const int32_t origin = sequenceOrigin(options);
    const int32_t frames = continueSequence(show, origin, t, options.fps);
    // With no earlier frames replayed there is nothing to report, so a fresh start prints no note.
    if (frames > 0)
        progressNote("particles of %d earlier frames (from %d ms) replayed in %.2f s", int(frames),
                     int(origin), std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}
