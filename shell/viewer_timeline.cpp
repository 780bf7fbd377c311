/*
 * Moves the viewer's show time, by key commands and by elapsed real time, without touching clock,
 * sound or drawing. Keys become commands, and applyViewerCommand and advanceTimeline change the
 * Timeline in place. Both return whether the time jumped rather than played on, which the caller
 * uses to move the sound and restart particles. The shot starts must be in ascending order, and
 * the first must exist before a shot is looked up for its time.
 */
#include "shell/viewer_timeline.h"

#include "shell/settings.h"

namespace {

// Takes 64 bits so that a sum or difference cannot overflow before it is limited to 0-235000.
int32_t clampShowTime(int64_t t) {
    return t < 0 ? 0 : t > kShowLengthMs ? kShowLengthMs : int32_t(t);
}

// Frame n of the 60 Hz grid, computed from n so rounding never accumulates.
int32_t frameTime(int64_t n) { return int32_t(n * 1000 / kStepFps); }

}  // namespace

ViewerCommand viewerCommandForKey(const KeyPress& key) {
    switch (key.key) {
        case KeyCode::Space: return ViewerCommand::TogglePause;
        case KeyCode::Left: return key.shift ? ViewerCommand::SeekBackFine : ViewerCommand::SeekBack;
        case KeyCode::Right: return key.shift ? ViewerCommand::SeekForwardFine : ViewerCommand::SeekForward;
        case KeyCode::PageUp: return ViewerCommand::PreviousShot;
        case KeyCode::PageDown: return ViewerCommand::NextShot;
        case KeyCode::Home: return ViewerCommand::Home;
        case KeyCode::Period: return ViewerCommand::StepForward;
        case KeyCode::Comma: return ViewerCommand::StepBack;
        case KeyCode::L: return ViewerCommand::ToggleLoop;
        case KeyCode::H: return ViewerCommand::ToggleHud;
        default: return ViewerCommand::None;
    }
}

int32_t shotAt(const ShotStarts& shots, int32_t t) {
    // A time before the first start still gives shot 0, and of several equal starts the last wins.
    int32_t i = 0;
    while (i + 1 < shots.count && shots.starts[i + 1] <= t) ++i;
    return i;
}

ShotSpan shotSpanAt(const ShotStarts& shots, int32_t t) {
    const int32_t i = shotAt(shots, t);
    // The end is exclusive, so the last shot ends at 235001 to include the final rendered time,
    // 235000.
    const int32_t end = i + 1 < shots.count ? shots.starts[i + 1] : kShowLengthMs + 1;
    return {shots.starts[i], end};
}

// The estimate for n can fall short but not overshoot, and the loop corrects it: t = 16 starts at
// n = 1, whose time is 16 again, and moves on to n = 2, time 33.
int32_t nextFrameTime(int32_t t) {
    // The first n with n * 1000 / 60 > t.
    int64_t n = (int64_t(t) + 1) * kStepFps / 1000;
    while (frameTime(n) <= t) ++n;
    return frameTime(n);
}

int32_t previousFrameTime(int32_t t) {
    if (t <= 0) return 0;
    // Starts at or beyond t and walks back to the first frame strictly before it: 33 gives 16, and
    // 40, off the grid, gives 33.
    int64_t n = int64_t(t) * kStepFps / 1000 + 1;
    while (n > 0 && frameTime(n) >= t) --n;
    return frameTime(n);
}

bool applyViewerCommand(Timeline* tl, ViewerCommand command, const ShotStarts& shots) {
    const int32_t before = tl->time;
    switch (command) {
        case ViewerCommand::None: return false;
        case ViewerCommand::TogglePause:
            // Playing on from the very end would stop at once: start the show over instead.
            if (tl->paused && tl->time >= kShowLengthMs && !tl->loopShot) tl->time = 0;
            tl->paused = !tl->paused;
            break;
        case ViewerCommand::SeekBack: tl->time = clampShowTime(int64_t(tl->time) - kSeekMs); break;
        case ViewerCommand::SeekForward: tl->time = clampShowTime(int64_t(tl->time) + kSeekMs); break;
        case ViewerCommand::SeekBackFine:
            tl->time = clampShowTime(int64_t(tl->time) - kFineSeekMs);
            break;
        case ViewerCommand::SeekForwardFine:
            tl->time = clampShowTime(int64_t(tl->time) + kFineSeekMs);
            break;
        case ViewerCommand::PreviousShot: {
            // Goes to the shot before, not to the start of the current one: with starts 0, 5000
            // and 9000, a time of 6000 gives 0. In the first shot it returns to that shot's start.
            const int32_t i = shotAt(shots, tl->time);
            tl->time = shots.starts[i > 0 ? i - 1 : 0];
            break;
        }
        case ViewerCommand::NextShot: {
            const int32_t i = shotAt(shots, tl->time);
            if (i + 1 < shots.count) tl->time = shots.starts[i + 1];  // the last shot has none
            break;
        }
        case ViewerCommand::Home: tl->time = 0; break;
        case ViewerCommand::StepForward:
            // Paused first, or the clock would carry the picture off the frame just stepped to.
            tl->paused = true;
            tl->time = clampShowTime(nextFrameTime(tl->time));
            break;
        case ViewerCommand::StepBack:
            tl->paused = true;
            tl->time = previousFrameTime(tl->time);
            break;
        case ViewerCommand::ToggleLoop: tl->loopShot = !tl->loopShot; break;
        case ViewerCommand::ToggleHud: tl->hud = !tl->hud; break;
    }
    // Toggles leave the time alone and report false, except resuming at the very end, which moves
    // it to 0. A seek already at its limit reports false too.
    return tl->time != before;
}

bool advanceTimeline(Timeline* tl, int32_t elapsedMs, const ShotStarts& shots) {
    // Time passing while paused is dropped, as is a zero or negative difference.
    if (tl->paused || elapsedMs <= 0) return false;
    const int64_t t = int64_t(tl->time) + elapsedMs;
    if (tl->loopShot) {
        // The span comes from the time before the advance, so a long frame cannot slip into the
        // next shot.
        const ShotSpan span = shotSpanAt(shots, tl->time);
        if (t < span.end) {
            tl->time = int32_t(t);
            return false;
        }
        // The remainder also handles a delay longer than the shot. In a shot from 5000 to 9000,
        // 8990 plus 30 is 9020, and 4020 % 4000 puts the time at 5020.
        tl->time = span.start + int32_t((t - span.start) % (span.end - span.start));
        return true;
    }
    if (t >= kShowLengthMs) {
        // Held at 235000 because the frame loop ends at 235001. Not a jump, so false is returned.
        tl->time = kShowLengthMs;  // the last frame stays up; Escape ends, Space starts over
        tl->paused = true;
        return false;
    }
    tl->time = int32_t(t);
    return false;
}
