// Process run-time: exit list, static construction table, settings and quality factors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/memory.h"
#include "shell/exit_list.h"
#include "shell/settings.h"
#include "shell/static_init.h"

namespace {

// Shared by the tests below, so each one clears it before it runs anything that writes to it.
std::string gTrace;
void a() { gTrace += 'a'; }
void b() { gTrace += 'b'; }
void c() { gTrace += 'c'; }

// Functions run first in, first out, the reverse of std::atexit, and one registered twice runs
// twice: b, a, c, a gives "baca".
TEST(ExitList, RunsInRegistrationOrder) {
    ExitList list;
    createExitList(&list);
    gTrace.clear();
    EXPECT_EQ(registerExitFunction(&list, b), 0);
    EXPECT_EQ(registerExitFunction(&list, a), 0);
    EXPECT_EQ(registerExitFunction(&list, c), 0);
    EXPECT_EQ(registerExitFunction(&list, a), 0);
    runExitFunctions(&list);
    EXPECT_EQ(gTrace, "baca");
    // Running the list doesn't release its slots; they are heap memory that the test gives back
    // itself.
    heapFree(list.slots);
}

// 127 registrations of a leave one slot, which b takes. Both later attempts return -1 and leave
// count at 128, so the trace is 127 times a and then b, without a c.
TEST(ExitList, DropsRegistrationsPastTheLastSlot) {
    ExitList list;
    createExitList(&list);
    gTrace.clear();
    for (int i = 0; i < kExitListSlots - 1; ++i) ASSERT_EQ(registerExitFunction(&list, a), 0);
    EXPECT_EQ(registerExitFunction(&list, b), 0) << "slot 128 is still free";
    EXPECT_EQ(registerExitFunction(&list, c), -1);
    EXPECT_EQ(registerExitFunction(&list, c), -1);
    EXPECT_EQ(list.count, kExitListSlots);
    runExitFunctions(&list);
    EXPECT_EQ(gTrace, std::string(kExitListSlots - 1, 'a') + "b");
    heapFree(list.slots);
}

// -1 as the parent sees it: the full 32-bit code on Windows, its low byte elsewhere.
#if defined(_WIN32)
constexpr int kMinusOneExitStatus = -1;
#else
constexpr int kMinusOneExitStatus = 255;
#endif

// These write to stderr because a death test compares only the child's stderr with its pattern.
void sayFirst() { std::fputs("first,", stderr); }
void saySecond() { std::fputs("second.", stderr); }

// The statement runs in a child process, so the process-wide list can be created afresh there
// without disturbing the list of the suite.
TEST(ProcessEnd, ExitWithCodeRunsTheListThenEnds) {
    EXPECT_EXIT(
        {
            createExitList(processExitList());
            registerAtExit(sayFirst);
            registerAtExit(saySecond);
            exitWithCode(3);
        },
        ::testing::ExitedWithCode(3), "first,second\\.");
}

// The pattern accepts only empty stderr, which proves that the registered sayFirst was not run.
TEST(ProcessEnd, AbstractCallEndsWithMinusOneWithoutTheList) {
    EXPECT_EXIT(
        {
            createExitList(processExitList());
            registerAtExit(sayFirst);
            abstractCall();
        },
        ::testing::ExitedWithCode(kMinusOneExitStatus), "^$");
}

// The count of 5 covers the null entries too; they are stepped over and don't end the table.
TEST(StaticConstruction, RunsInTableOrderSkippingNulls) {
    const StaticConstructor table[] = {nullptr, c, a, nullptr, b};
    gTrace.clear();
    runStaticConstructors(table, 5);
    EXPECT_EQ(gTrace, "cab");
}

TEST(StaticConstruction, ShowTableStartsWithNull) {
    // Fatal on failure, so that entry 0 is not read from an empty table.
    ASSERT_GE(kStaticConstructorCount, 1);
    EXPECT_EQ(kStaticConstructors[0], nullptr);
}

TEST(Quality, FactorsPerLevel) {
    struct Case { int quality; int up, down; const char* name; };
    const Case cases[] = {{0, 1, 2, "Low"}, {1, 1, 1, "Medium"}, {2, 2, 1, "High"}};
    for (const Case& q : cases) {
        EXPECT_EQ(qualityUpFactor(q.quality), q.up) << q.name;
        EXPECT_EQ(qualityDownFactor(q.quality), q.down) << q.name;
    }
}

// The monitor size differs from the render size, and 4:3 differs from the ratio of both, so a test
// can tell which field a result was taken from.
LaunchSettings settingsFor(bool fullscreen, int quality) {
    LaunchSettings s{};
    s.accepted = 1;
    s.fullscreen = fullscreen;
    s.width = 1280;
    s.height = 720;
    s.monitorLeft = 1920;
    s.monitorTop = 0;
    s.monitorWidth = 2560;
    s.monitorHeight = 1440;
    s.aspectRatio = 4.0f / 3.0f;
    s.quality = quality;
    return s;
}

// Without full screen the monitor fields have no effect, and the 4:3 aspect is passed on rather
// than worked out from 1280 by 720.
TEST(DisplayConfig, WindowedClientIsTheRenderSize) {
    DisplayConfig c = displayConfigFromSettings(settingsFor(false, 0));
    EXPECT_EQ(c.renderWidth, 1280);
    EXPECT_EQ(c.renderHeight, 720);
    EXPECT_EQ(c.windowWidth, 1280);
    EXPECT_EQ(c.windowHeight, 720);
    EXPECT_EQ(c.fullscreen, 0);
    EXPECT_FLOAT_EQ(c.aspectRatio, 4.0f / 3.0f);
    EXPECT_EQ(c.qualityUp, 1);
    EXPECT_EQ(c.qualityDown, 2);
}

// Only the window size changes to the monitor's 2560 by 1440; the picture is still rendered at
// 1280 by 720.
TEST(DisplayConfig, FullScreenClientIsTheMonitorWhileRenderSizeStays) {
    DisplayConfig c = displayConfigFromSettings(settingsFor(true, 2));
    EXPECT_EQ(c.renderWidth, 1280);
    EXPECT_EQ(c.renderHeight, 720);
    EXPECT_EQ(c.windowWidth, 2560);
    EXPECT_EQ(c.windowHeight, 1440);
    EXPECT_EQ(c.fullscreen, 1);
    EXPECT_EQ(c.qualityUp, 2);
    EXPECT_EQ(c.qualityDown, 1);
}

// Clear and set return the clock they were given, which allows the nesting. The 77 shows that
// clearing really writes, and -5 that the time is signed.
TEST(ShowClockRecord, ClearSetGet) {
    ShowClock clock{77};
    EXPECT_EQ(getShowClock(clearShowClock(&clock)), 0);
    EXPECT_EQ(getShowClock(setShowClock(&clock, -5)), -5);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // In this style each death test starts the program anew, so the child passes through main as
    // well and repeats the set-up below. Setting it after InitGoogleTest overrides a command line
    // choice.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The main sequence relies on the globals the process entry builds first (camera tracks,
    // render states, ...), so the suite starts the way the process does.
    createExitList(processExitList());
    // The exit list exists by now, as a constructor that registers an exit function would need.
    runStaticConstructors(kStaticConstructors, kStaticConstructorCount);
    return RUN_ALL_TESTS();
}
