// The loading bar: steps, its first program, the drawn line at 73 and 91 steps, quitting
// during loading and the switch-off.
#include <gtest/gtest.h>

#include <cstdio>

#include "gpu/gl_recorder.h"
#include "render/loader.h"
#include "shell/exit_list.h"
#include "shell/loading_bar.h"
#include "show_fixture.h"

namespace {

int gSwaps = 0;
bool gQuit = false;
bool testPump(DisplayWindow*) { return !gQuit; }
void testSwap(DisplayWindow*) { ++gSwaps; }

int pixel(const std::vector<uint8_t>& rgba, int x, int y) {
    return rgba[(static_cast<size_t>(y) * kTestWidth + x) * 4];
}

int32_t drawCalls() { return glRecorderCountOf("glDrawArrays") + glRecorderCountOf("glDrawElements"); }

// One show build per test process is the expensive part, so one test walks the bar's life.
TEST(LoadingBar, CountsSwapsAndDrawsTheLineFromTheFirstProgramUntilSwitchedOff) {
    BuiltShow& b = builtShow();
    const ProgramSet* programs = &b.show->programs;
    initLoadingBar(b.device, b.window, kTestWidth, kTestHeight);
    LoadingBar& bar = loadingBar();
    bar.pump = testPump;
    bar.swap = testSwap;
    EXPECT_EQ(contentTick(), &loadingBarStep);

    // Steps before the first program advance and swap but draw nothing.
    glRecorderStart();
    glRecorderClear();
    for (int i = 0; i < 3; ++i) loadingBarStep(nullptr);
    EXPECT_EQ(drawCalls(), 0);
    EXPECT_EQ(bar.progress, 3);
    EXPECT_EQ(gSwaps, 3);
    EXPECT_EQ(bar.material->program, kNoProgram);
    // The first step with programs takes slot 0 and draws from then on.
    glRecorderClear();
    loadingBarStep(programs);
    EXPECT_EQ(drawCalls(), 1);
    glRecorderStop();
    EXPECT_EQ(bar.material->program, programs->programs[0]);
    EXPECT_EQ(gSwaps, 4);

    // Row 45 of 101 holds the line (uv.y = 0.4505). At 73 steps (T = 0.802) the filled part
    // ends at uv.x = 1/6 + 2/3 T = 0.7015 (column 126) and has just started to fade.
    bar.progress = 72;
    loadingBarStep(nullptr);
    const auto at73 = readPixels(b.device, kWindowFramebuffer, kTestWidth, kTestHeight);
    saveFrame("loading_bar_73", at73, kTestWidth, kTestHeight);
    const struct {
        int x, y, value;
    } cases[] = {{40, 45, 178},  // filled: 0.7 x 0.9996
                 {124, 45, 178},
                 {129, 45, 25},  // not yet filled: 0.1
                 {150, 45, 25},
                 {10, 45, 0},    // left of the span
                 {175, 45, 0},   // right of it
                 {40, 20, 0},    // off the line
                 {40, 60, 0}};
    for (const auto& c : cases) EXPECT_NEAR(pixel(at73, c.x, c.y), c.value, 1) << c.x << ", " << c.y;
    // At 91 steps T = 1 and the line has faded out completely.
    bar.progress = 90;
    loadingBarStep(nullptr);
    const auto at91 = readPixels(b.device, kWindowFramebuffer, kTestWidth, kTestHeight);
    for (int x = 0; x < kTestWidth; ++x) ASSERT_EQ(pixel(at91, x, 45), 0) << x;

    // Switched off, steps only pump.
    const int swaps = gSwaps;
    switchOffLoadingBar();
    glRecorderStart();
    glRecorderClear();
    loadingBarStep(programs);
    loadingBarStep(nullptr);
    EXPECT_EQ(drawCalls(), 0);
    glRecorderStop();
    EXPECT_EQ(gSwaps, swaps);
    EXPECT_EQ(bar.progress, -1);
    setContentTick(nullptr);
}

// The quit is taken before anything is drawn, so no window is needed.
TEST(LoadingBar, QuitDuringLoadingRunsTheExitListAndEndsWithZero) {
    createExitList(processExitList());
    createLoadingBarMaterial();  // registers its destructor
    loadingBar().pump = testPump;
    loadingBar().swap = testSwap;
    for (const int32_t progress : {5, -1}) {  // while loading, and after the switch-off
        loadingBar().progress = progress;
        EXPECT_EXIT(
            {
                registerAtExit(+[] { std::fputs("exit list ran\n", stderr); });
                gQuit = true;
                loadingBarStep(nullptr);
                std::fputs("still running\n", stderr);
            },
            ::testing::ExitedWithCode(0), "exit list ran");
    }
}

}  // namespace
