// The loading bar: steps, its first program, the drawn line at 73 and 91 steps, quitting
// during loading and the switch-off.
#include <gtest/gtest.h>

#include <cstdio>

#include "gpu/gl_recorder.h"
#include "shell/exit_list.h"
#include "render/loader.h"
#include "shell/loading_bar.h"
#include "show_fixture.h"

namespace {

int gSwaps = 0;
bool gQuit = false;
bool testPump(DisplayWindow*) { return !gQuit; }
void testSwap(DisplayWindow*) { ++gSwaps; }

class LoadingBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuiltShow& b = builtShow();
        built = &b;
        initLoadingBar(b.device, b.window, kTestWidth, kTestHeight);
        loadingBar().pump = testPump;
        loadingBar().swap = testSwap;
        gSwaps = 0;
        gQuit = false;
    }
    void TearDown() override { setContentTick(nullptr); }
    // Window pixels after a step at the given progress (the step draws at progress + 1).
    std::vector<uint8_t> drawAt(int32_t progress) {
        loadingBar().progress = progress - 1;
        loadingBarStep(&built->show->programs);
        return readPixels(built->device, -1, kTestWidth, kTestHeight);
    }
    static int pixel(const std::vector<uint8_t>& rgba, int x, int y) {
        return rgba[(static_cast<size_t>(y) * kTestWidth + x) * 4];
    }
    BuiltShow* built = nullptr;
};

TEST_F(LoadingBarTest, StepsBeforeTheFirstProgramCountAndSwapButDrawNothing) {
    EXPECT_EQ(contentTick(), &loadingBarStep);
    glRecorderStart();
    glRecorderClear();
    for (int i = 0; i < 3; ++i) loadingBarStep(nullptr);
    const int32_t draws = glRecorderCountOf("glDrawArrays") + glRecorderCountOf("glDrawElements");
    glRecorderStop();
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(loadingBar().progress, 3);
    EXPECT_EQ(gSwaps, 3);
    EXPECT_EQ(loadingBar().material->program, -1);

    // The first step with programs takes slot 0 and draws from then on.
    glRecorderStart();
    glRecorderClear();
    loadingBarStep(&built->show->programs);
    EXPECT_EQ(glRecorderCountOf("glDrawArrays"), 1);
    glRecorderStop();
    EXPECT_EQ(loadingBar().material->program, built->show->programs.programs[0]);
    EXPECT_EQ(gSwaps, 4);
}

TEST_F(LoadingBarTest, LineIsFilledLeftOfTheProgressAndFadedOutAtTheEnd) {
    // Row 45 of 101 holds the line (uv.y = 0.4505); columns 40 (filled at 73 steps), 150 (not
    // yet filled, inside the span) and 10 (outside the span).
    const auto at73 = drawAt(73);
    saveFrame("loading_bar_73", at73, kTestWidth, kTestHeight);
    EXPECT_NEAR(pixel(at73, 40, 45), 178, 1);   // 0.7, just starting to fade
    EXPECT_NEAR(pixel(at73, 150, 45), 25, 1);   // 0.1
    EXPECT_EQ(pixel(at73, 10, 45), 0);
    EXPECT_EQ(pixel(at73, 40, 20), 0);          // off the line
    // The filled part ends at T = 73/91: uv.x = 1/6 + 2/3 T = 0.7015, column 126.
    EXPECT_NEAR(pixel(at73, 124, 45), 178, 1);
    EXPECT_NEAR(pixel(at73, 129, 45), 25, 1);

    const auto at91 = drawAt(91);
    for (int x = 0; x < kTestWidth; ++x) ASSERT_EQ(pixel(at91, x, 45), 0) << x;
}

TEST_F(LoadingBarTest, QuitDuringLoadingRunsTheExitListAndEndsWithZero) {
    EXPECT_EXIT(
        {
            createExitList(processExitList());
            registerAtExit(+[] { std::fputs("exit list ran\n", stderr); });
            gQuit = true;
            loadingBarStep(nullptr);
            std::fputs("still running\n", stderr);
        },
        ::testing::ExitedWithCode(0), "exit list ran");
}

TEST_F(LoadingBarTest, AfterSwitchOffStepsOnlyPump) {
    loadingBarStep(&built->show->programs);
    EXPECT_EQ(gSwaps, 1);
    switchOffLoadingBar();
    loadingBarStep(&built->show->programs);
    loadingBarStep(nullptr);
    EXPECT_EQ(gSwaps, 1);
    EXPECT_EQ(loadingBar().progress, -1);
    // ... and still end the process on quit.
    EXPECT_EXIT(
        {
            gQuit = true;
            loadingBarStep(nullptr);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
