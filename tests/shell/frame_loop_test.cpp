// The frame loop and the main sequence on an injected clock and pump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/main_sequence.h"
#include "shell/software_gl.h"

namespace {

// A scripted run: the clock returns the listed times in turn, the pump quits after `pumps`.
struct Script {
    std::vector<uint32_t> times;
    size_t nextTime = 0;
    // A count no test reaches, so by default the pump doesn't end the run.
    int pumps = 1 << 30;
    int pumped = 0;
    std::vector<int32_t> rendered;
    int swaps = 0;
};

// The call that refuses is counted too: with pumps = 2 the answers are true, true, false, and
// pumped ends at 3.
bool scriptPump(void* u) {
    auto* s = static_cast<Script*>(u);
    return s->pumped++ < s->pumps;
}
// at() throws once the list is used up, so a loop that reads the clock too often fails the test
// instead of reading past the end.
uint32_t scriptClock(void* u) {
    auto* s = static_cast<Script*>(u);
    return s->times.at(s->nextTime++);
}
void scriptRender(int32_t t, void* u) { static_cast<Script*>(u)->rendered.push_back(t); }
void scriptSwap(void* u) { ++static_cast<Script*>(u)->swaps; }

// The script is the user pointer of all four callbacks, so it must outlive the loop. start is the
// raw clock value that counts as show time 0.
LoopEnd run(Script* s, uint32_t start, ShowClock* clock) {
    const FrameLoopCalls calls{scriptPump, scriptClock, scriptRender, scriptSwap, s};
    return runFrameLoop(&calls, start, clock);
}

// Less the start of 1000, the times are 0, 16, 234999, 235000 and 235001. The fifth ends the loop
// before it is rendered or swapped, which leaves four frames. The sixth time is a spare that a
// loop running on would pick up, changing the clock value checked last.
TEST(FrameLoop, RendersUpTo235000AndEndsAt235001) {
    Script s;
    s.times = {1000, 1016, 1000 + 234999, 1000 + 235000, 1000 + 235001, 1000 + 300000};
    ShowClock clock{};
    EXPECT_EQ(run(&s, 1000, &clock), LoopEnd::TimeUp);
    EXPECT_EQ(s.rendered, (std::vector<int32_t>{0, 16, 234999, 235000}));
    EXPECT_EQ(s.swaps, 4);
    EXPECT_EQ(getShowClock(&clock), 235001) << "the clock holds the time that ended the loop";
}

// The third pump call refuses, so the 7 stays unread and nextTime stops at 2.
TEST(FrameLoop, QuitEndsBeforeTheClockIsRead) {
    Script s;
    s.times = {5, 6, 7};
    s.pumps = 2;
    ShowClock clock{};
    EXPECT_EQ(run(&s, 0, &clock), LoopEnd::Quit);
    EXPECT_EQ(s.rendered, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(s.nextTime, 2u);
    EXPECT_EQ(s.swaps, 2);
}

// The list of times is empty, so even a single clock read would throw.
TEST(FrameLoop, ImmediateQuitRendersNothing) {
    Script s;
    s.pumps = 0;
    ShowClock clock{};
    EXPECT_EQ(run(&s, 0, &clock), LoopEnd::Quit);
    EXPECT_TRUE(s.rendered.empty());
    EXPECT_EQ(s.swaps, 0);
}

// The start lies 256 ticks below the 32-bit wrap. The second reading is therefore 0, and 0 -
// 0xFFFFFF00 in unsigned arithmetic is still 0x100. Comparing raw clock values instead of the
// difference would break at this point.
TEST(FrameLoop, ShowTimeIsAWrapAroundDifference) {
    Script s;
    const uint32_t start = 0xFFFFFF00u;
    s.times = {start + 0x80u, start + 0x100u /* wraps to 0 */, start + 0x200u, start + 235001u};
    ShowClock clock{};
    EXPECT_EQ(run(&s, start, &clock), LoopEnd::TimeUp);
    EXPECT_EQ(s.rendered, (std::vector<int32_t>{0x80, 0x100, 0x200}));
}

// The main sequence with the real (headless) window and the minimal show.
struct SequenceRun {
    // Stands for the user's answer in the setup dialog; false acts as a dialog closed without
    // starting.
    bool accept = true;
    std::vector<uint32_t> times;
    size_t nextTime = 0;
    int pumps = 1 << 30;
    int pumped = 0;
    std::vector<int32_t> presented;
};

// The regular choice fills the whole record first, and the overrides follow so that they win: a
// small picture at the lowest quality keeps the software-drawn frames cheap.
void seqSetup(LaunchSettings* s, void* u) {
    chooseLaunchSettings(s);
    s->width = 160;
    s->height = 90;
    s->quality = 0;
    s->accepted = static_cast<SequenceRun*>(u)->accept;
}
uint32_t seqClock(void* u) {
    auto* r = static_cast<SequenceRun*>(u);
    return r->times.at(r->nextTime++);
}
// The real window's messages are handled before the scripted count. If the platform itself asks to
// quit, the short circuit leaves pumped unchanged.
bool seqPump(DisplayWindow* window, void* u) {
    auto* r = static_cast<SequenceRun*>(u);
    EXPECT_NE(window, nullptr);
    return platformPumpMessages(window) && r->pumped++ < r->pumps;
}
void seqBeforeSwap(DisplayWindow*, int32_t t, void* u) {
    static_cast<SequenceRun*>(u)->presented.push_back(t);
}

// No times are scripted, so a clock read would throw. The global settings are still published,
// with accepted at 0, although nothing was played.
TEST(MainSequence, SetupClosedCreatesNothingAndReturns0) {
    SequenceRun r;
    r.accept = false;
    const ShellHooks hooks{seqSetup, seqClock, seqPump, seqBeforeSwap, &r, false, nullptr};
    EXPECT_EQ(runMainSequence(&hooks), 0);
    EXPECT_EQ(r.nextTime, 0u) << "no clock read";
    EXPECT_EQ(r.pumped, 0) << "no window pumped";
    ASSERT_NE(gLaunchSettings, nullptr);
    EXPECT_EQ(gLaunchSettings->accepted, 0);
}

// The first 500 is taken as the start time and the second gives frame 0. Then 1500 gives 1000,
// 235500 gives 235000, and 235501 ends the run, so five readings make three frames.
TEST(MainSequence, PlaysFromTheStartTimeUntilTheEnd) {
    SequenceRun r;
    r.times = {500, 500, 1500, 500 + 235000, 500 + 235001};
    const ShellHooks hooks{seqSetup, seqClock, seqPump, seqBeforeSwap, &r, false, nullptr};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runMainSequence(&hooks), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.presented, (std::vector<int32_t>{0, 1000, 235000}));
    // softwareHint keeps its default in this run, and the remark must not appear.
    EXPECT_EQ(said.find("draws in software"), std::string::npos) << "only the show says it";
}

// Tests draw on llvmpipe, so the show's remark appears, once, and changes nothing else.
TEST(MainSequence, TheShowSaysOnceThatOpenGLDrawsInSoftware) {
    SequenceRun r;
    // The shortest run that still draws: start time, one frame at 0, then the end.
    r.times = {500, 500, 500 + 235001};
    ShellHooks hooks{seqSetup, seqClock, seqPump, seqBeforeSwap, &r, false, nullptr};
    hooks.softwareHint = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runMainSequence(&hooks), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.presented, (std::vector<int32_t>{0}));
    const char* line = "noctil: OpenGL draws in software here (llvmpipe";
    const size_t at = said.find(line);
    ASSERT_NE(at, std::string::npos) << said;
    // Searching again from one character past the first hit finds a second copy if there is one.
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "once";
    EXPECT_NE(said.find("noctil-render --video", at), std::string::npos);
}

TEST(SoftwareRenderer, OnlyMesaSoftwareRasterisersGetTheHint) {
    // The radeonsi name also contains "LLVM", so a match on that word alone would wrongly take a
    // hardware driver for a software one. Null and empty names count as not software.
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "null");
        EXPECT_EQ(softwareRendererHint(c.renderer).empty(), !c.software);
    }
}

// After the start time 0 two frames are shown, and the third pump call refuses before 30 is read.
// Quitting returns 0, just like reaching the end.
TEST(MainSequence, QuitEndsThePlayback) {
    SequenceRun r;
    r.times = {0, 10, 20, 30};
    r.pumps = 2;
    const ShellHooks hooks{seqSetup, seqClock, seqPump, seqBeforeSwap, &r, false, nullptr};
    EXPECT_EQ(runMainSequence(&hooks), 0);
    EXPECT_EQ(r.presented, (std::vector<int32_t>{10, 20}));
}

}  // namespace
