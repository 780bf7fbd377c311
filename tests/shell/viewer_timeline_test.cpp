// The viewer's timeline: what each key does to the picture's time, pause and loop, and how play
// moves it on, against the show's shot starts.
#include <gtest/gtest.h>

#include <vector>

#include "shell/settings.h"
#include "shell/viewer_timeline.h"

namespace {

// Shot starts of the show (the frame driver's shot table).
const int32_t kStarts[] = {0,      5650,   29400,  51200,  58600,  65900,  75150,  78900,  80600,
                           85000,  88500,  92500,  95100,  101300, 109800, 113800, 117300, 124300,
                           127100, 135600, 139300, 146500, 153500, 159100, 163000, 170000, 173900,
                           179900, 183400, 188400, 191400, 197400, 204400, 210900};
// There are 34 starts in rising order, indexed 0 to 33. Each start also ends the shot before it,
// and the last shot runs to the end of the show.
const ShotStarts kShots{kStarts, int32_t(sizeof(kStarts) / sizeof(kStarts[0]))};

using C = ViewerCommand;

// The first three values after the name are the state and the command going in; the rest is the
// state expected afterwards and the returned flag.
struct CommandCase {
    const char* what;
    int32_t time;
    bool paused;
    ViewerCommand command;
    int32_t wantTime;
    bool wantPaused;
    // In these cases the flag is true exactly when the command changed the time, so a seek that is
    // already at its limit reports false.
    bool wantJump;
};

TEST(ViewerTimeline, Commands) {
    // Seeks move by 5000, or 1000 when fine, and stop at 0 and at kShowLengthMs. Next takes the
    // first start strictly later than the time. Previous goes to the shot before the current one,
    // not to the current start: 30000 lies in the shot from 29400, so it yields 5650. Steps go to
    // the neighbouring 60 Hz frame and pause: from 1001 forward to 1016, from 1010 back to 1000.
    const std::vector<CommandCase> cases = {
        {"pause", 1000, false, C::TogglePause, 1000, true, false},
        {"resume", 1000, true, C::TogglePause, 1000, false, false},
        {"resume at the very end starts over", kShowLengthMs, true, C::TogglePause, 0, false, true},
        {"seek on", 10000, false, C::SeekForward, 15000, false, true},
        {"seek back", 10000, true, C::SeekBack, 5000, true, true},
        {"fine seek on", 10000, false, C::SeekForwardFine, 11000, false, true},
        {"fine seek back", 10000, false, C::SeekBackFine, 9000, false, true},
        {"seek back clamps at 0", 3000, false, C::SeekBack, 0, false, true},
        {"seek back at 0 stays", 0, false, C::SeekBack, 0, false, false},
        {"seek on clamps at the end", 233000, false, C::SeekForward, kShowLengthMs, false, true},
        {"fine seek on clamps", 234500, false, C::SeekForwardFine, kShowLengthMs, false, true},
        {"next shot", 6000, false, C::NextShot, 29400, false, true},
        {"next shot from a shot's first frame", 5650, false, C::NextShot, 29400, false, true},
        {"next shot from the last frame before a cut", 5649, false, C::NextShot, 5650, false, true},
        {"no shot after the last", 220000, false, C::NextShot, 220000, false, false},
        {"previous shot", 30000, false, C::PreviousShot, 5650, false, true},
        {"previous shot from a shot's start", 29400, false, C::PreviousShot, 5650, false, true},
        {"previous shot in the first goes to 0", 3000, false, C::PreviousShot, 0, false, true},
        {"previous shot past the end of the list", kShowLengthMs, false, C::PreviousShot, 204400,
         false, true},
        {"home", 200000, true, C::Home, 0, true, true},
        {"step on from a grid frame", 1000, true, C::StepForward, 1016, true, true},
        {"step on from between frames", 1001, true, C::StepForward, 1016, true, true},
        {"step on pauses", 1000, false, C::StepForward, 1016, true, true},
        {"step back", 1016, true, C::StepBack, 1000, true, true},
        {"step back from between frames", 1010, true, C::StepBack, 1000, true, true},
        {"step back at 0 stays", 0, true, C::StepBack, 0, true, false},
        {"step on at the end stays", kShowLengthMs, true, C::StepForward, kShowLengthMs, true, false},
        {"loop toggles without moving", 1000, false, C::ToggleLoop, 1000, false, false},
        {"read-out toggles without moving", 1000, false, C::ToggleHud, 1000, false, false},
        {"no command", 1000, false, C::None, 1000, false, false},
    };
    for (const CommandCase& c : cases) {
        // A new timeline for each case, with loop and read-out left at their defaults.
        Timeline tl;
        tl.time = c.time;
        tl.paused = c.paused;
        const bool jumped = applyViewerCommand(&tl, c.command, kShots);
        EXPECT_EQ(tl.time, c.wantTime) << c.what;
        EXPECT_EQ(tl.paused, c.wantPaused) << c.what;
        EXPECT_EQ(jumped, c.wantJump) << c.what;
    }
}

// The two flags are toggled in turn and both are checked after each command, so one toggle that
// disturbed the other would show.
TEST(ViewerTimeline, TogglesFlipTheirFlagOnly) {
    Timeline tl;
    applyViewerCommand(&tl, C::ToggleLoop, kShots);
    EXPECT_TRUE(tl.loopShot);
    EXPECT_FALSE(tl.hud);
    applyViewerCommand(&tl, C::ToggleHud, kShots);
    EXPECT_TRUE(tl.hud);
    applyViewerCommand(&tl, C::ToggleLoop, kShots);
    EXPECT_FALSE(tl.loopShot);
    EXPECT_TRUE(tl.hud);
}

struct PlayCase {
    const char* what;
    int32_t time;
    bool paused, loop;
    // Milliseconds since the last advance. It is signed, because a clock that went back has to be
    // passed in too.
    int32_t elapsed;
    int32_t wantTime;
    bool wantPaused;
    // Ordinary play isn't a jump, even across a cut; only a loop that wraps back is.
    bool wantJump;
};

TEST(ViewerTimeline, Play) {
    // A wrap keeps the overshoot: 29390 + 20 is 10 past the cut at 29400, so play goes on at 5650
    // + 10 = 5660. A long gap drops whole shot lengths, leaving 7 of 3 * 5650 + 7. The last shot
    // spans 210900 up to 235001, a length of 24101, so 235010 becomes 210909. Without the loop,
    // reaching the end exactly already pauses.
    const std::vector<PlayCase> cases = {
        {"plays on", 1000, false, false, 16, 1016, false, false},
        {"plays across a cut", 5640, false, false, 20, 5660, false, false},
        {"paused stands", 1000, true, false, 500, 1000, true, false},
        {"no time, no move", 1000, false, false, 0, 1000, false, false},
        {"a clock that went back does not move", 1000, false, false, -5, 1000, false, false},
        {"the end is still shown", 234990, false, false, 10, kShowLengthMs, true, false},
        {"stops and pauses at the end", 234990, false, false, 50, kShowLengthMs, true, false},
        {"loop plays inside its shot", 6000, false, true, 100, 6100, false, false},
        {"loop wraps at the cut", 29390, false, true, 20, 5660, false, true},
        {"loop wraps exactly at the cut", 29390, false, true, 10, 5650, false, true},
        {"a long gap wraps more than once", 0, false, true, 5650 * 3 + 7, 7, false, true},
        {"the last shot loops at the end of the show", 234990, false, true, 20, 210909, false, true},
        {"paused loop stands", 29390, true, true, 100, 29390, true, false},
    };
    for (const PlayCase& c : cases) {
        Timeline tl;
        tl.time = c.time;
        tl.paused = c.paused;
        tl.loopShot = c.loop;
        const bool jumped = advanceTimeline(&tl, c.elapsed, kShots);
        EXPECT_EQ(tl.time, c.wantTime) << c.what;
        EXPECT_EQ(tl.paused, c.wantPaused) << c.what;
        EXPECT_EQ(jumped, c.wantJump) << c.what;
    }
}

// The span to loop comes from the current time, not from the shot in which looping was switched
// on. After the seek, 21805 ms lead to 51205, which is 5 past the cut and wraps to 29405.
TEST(ViewerTimeline, LoopFollowsTheShotASeekLandsIn) {
    Timeline tl;
    tl.time = 6000;
    tl.loopShot = true;
    applyViewerCommand(&tl, C::NextShot, kShots);  // 29400, shot 2 up to 51200
    EXPECT_EQ(tl.time, 29400);
    advanceTimeline(&tl, 51200 - 29400 + 5, kShots);
    EXPECT_EQ(tl.time, 29405);
}

// A start belongs to its own shot, so 5649 is still shot 0 and 5650 is shot 1. Span ends are
// exclusive, and the last one is therefore kShowLengthMs + 1: the final time must still lie inside
// a shot.
TEST(ViewerTimeline, ShotsAndSpans) {
    EXPECT_EQ(shotAt(kShots, 0), 0);
    EXPECT_EQ(shotAt(kShots, 5649), 0);
    EXPECT_EQ(shotAt(kShots, 5650), 1);
    EXPECT_EQ(shotAt(kShots, 200000), 31);
    EXPECT_EQ(shotAt(kShots, kShowLengthMs), 33);
    EXPECT_EQ(shotSpanAt(kShots, 6000).start, 5650);
    EXPECT_EQ(shotSpanAt(kShots, 6000).end, 29400);
    EXPECT_EQ(shotSpanAt(kShots, 220000).start, 210900);
    EXPECT_EQ(shotSpanAt(kShots, 220000).end, kShowLengthMs + 1);
}

TEST(ViewerTimeline, FrameStepsAreTheSixtyHertzGrid) {
    // The times a 60 fps capture renders: n * 1000 / 60.
    int32_t t = 0;
    // Whole milliseconds make the steps uneven: the frames fall on 16, 33 and 50, so adding a
    // fixed 16 or 17 would drift off the grid. Each step starts from the previous result, which
    // lets an error carry on and show.
    for (int n = 1; n <= 200; ++n) {
        t = nextFrameTime(t);
        ASSERT_EQ(t, n * 1000 / 60) << n;
    }
    // t still holds frame 200, at 3333, so the first step back must give frame 199 at 3316. The
    // walk down has to meet the same times as the walk up.
    for (int n = 199; n >= 0; --n) {
        t = previousFrameTime(t);
        ASSERT_EQ(t, n * 1000 / 60) << n;
    }
}

TEST(ViewerTimeline, KeyMapping) {
    struct KeyCase {
        // The second member of the key press selects the fine variant of a seek.
        KeyPress key;
        ViewerCommand command;
    };
    // Left and Right are listed with the modifier off and on because it changes their command. H
    // is pressed with it on and still toggles the read-out. Escape yields no timeline command,
    // just like an unknown key.
    const std::vector<KeyCase> cases = {
        {{KeyCode::Space, false}, C::TogglePause},    {{KeyCode::Left, false}, C::SeekBack},
        {{KeyCode::Right, false}, C::SeekForward},    {{KeyCode::Left, true}, C::SeekBackFine},
        {{KeyCode::Right, true}, C::SeekForwardFine}, {{KeyCode::PageUp, false}, C::PreviousShot},
        {{KeyCode::PageDown, false}, C::NextShot},    {{KeyCode::Home, false}, C::Home},
        {{KeyCode::Period, false}, C::StepForward},   {{KeyCode::Comma, false}, C::StepBack},
        {{KeyCode::L, false}, C::ToggleLoop},         {{KeyCode::H, true}, C::ToggleHud},
        {{KeyCode::Escape, false}, C::None},          {{KeyCode::Other, false}, C::None},
    };
    // Both sides are cast to int so that a failure prints plain numbers.
    for (const KeyCase& c : cases)
        EXPECT_EQ(int(viewerCommandForKey(c.key)), int(c.command)) << int(c.key.key);
}

}  // namespace
