/*
 * Checks the logic of the setup dialog without opening a window. One group covers the resolutions
 * offered for a screen and the aspect row preselected for it, another the placing of controls for
 * a DPI and desktop size, and the last the step from selected rows to a launch choice. The
 * selection tests first build a real resolution list, because applySelection looks its index up in
 * that list.
 */
#include "shell/setup_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ScreenCase {
    int width, height;
    // Labels and sizes run in parallel, one entry for each resolution expected in the list.
    std::vector<std::string> labels;
    std::vector<std::pair<int, int>> sizes;
    std::string aspect;
};

class ResolutionListTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ResolutionListTest, OffersTheStandardHeightsBelowTheScreenAndPicksTheClosestAspect) {
    const ScreenCase& c = GetParam();
    // The caller supplies the array, which must hold kMaxResolutions entries; the function returns
    // how many it filled.
    ResolutionEntry entries[kMaxResolutions];
    const int n = buildResolutionList(c.width, c.height, entries);
    // Fatal on failure, because the loop uses n to index the expected labels and sizes.
    ASSERT_EQ(n, int(c.labels.size()));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(entries[i].label, c.labels[i]);
        EXPECT_EQ(entries[i].width, c.sizes[i].first);
        EXPECT_EQ(entries[i].height, c.sizes[i].second);
    }
    EXPECT_EQ(kAspectRows[closestAspectRow(c.width, c.height)].label, c.aspect);
}

// Widths keep the ratio of the screen: 3440 by 1440 at height 720 gives 720 * 3440 / 1440 = 1720.
// A standard height is offered only if it is strictly below the screen's, so a screen 720 high
// gets just "Native".
INSTANTIATE_TEST_SUITE_P(
    Screens, ResolutionListTest,
    ::testing::Values(
        ScreenCase{1920, 1080, {"720p", "Native"}, {{1280, 720}, {1920, 1080}}, "16:9"},
        ScreenCase{2560, 1440, {"720p", "1080p", "Native"}, {{1280, 720}, {1920, 1080}, {2560, 1440}}, "16:9"},
        ScreenCase{1280, 720, {"Native"}, {{1280, 720}}, "16:9"},
        // Ratio 1.25: 4:3 is 0.0833 away against 0.25 for 1:1.
        ScreenCase{1280, 1024, {"720p", "Native"}, {{900, 720}, {1280, 1024}}, "4:3"},
        ScreenCase{1024, 1024, {"720p", "Native"}, {{720, 720}, {1024, 1024}}, "1:1 (square)"},
        ScreenCase{3440, 1440, {"720p", "1080p", "Native"}, {{1720, 720}, {2580, 1080}, {3440, 1440}}, "21:9 (2.33:1)"}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
        // Test names may hold only letters, digits and underscores, and must differ within the
        // suite; "1920x1080" meets both.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// 144 DPI is 1.5 times the base of 96, so a client area of 400 by 200 becomes 600 by 300 and a
// margin of 30 becomes 45.
TEST(SetupLayoutTest, ScalesSizesWithDpiButNotTheFixedOffsets) {
    const SetupLayout l = setupLayout(144, 1920, 1080);
    EXPECT_EQ(l.clientWidth, 600);
    EXPECT_EQ(l.clientHeight, 300);
    EXPECT_EQ(l.margin, 45);
    EXPECT_EQ(l.clientLeft, (1920 - 600) / 2);
    EXPECT_EQ(l.clientTop, (1080 - 300) / 2);
    // m = 45, cw = 225: the label sits 5 unscaled pixels low, the combo 25 to the right.
    const SetupControl& label = l.controls[0];
    EXPECT_EQ(label.x, 45);
    EXPECT_EQ(label.y, 50);
    EXPECT_EQ(label.width, 225);
    EXPECT_EQ(label.height, 195);
    const SetupControl& combo = l.controls[1];
    EXPECT_EQ(combo.x, 45 + 225 + 25);
    EXPECT_EQ(combo.y, 45);
    // The lower rows start at whole multiples of the margin: 135, 180 and 225 are 3, 4 and 5 times
    // 45.
    EXPECT_EQ(l.controls[5].y, 135);
    const SetupControl& check = l.controls[6];
    EXPECT_EQ(check.x, 277);
    EXPECT_EQ(check.y, 180);
    EXPECT_EQ(check.width, 165);
    EXPECT_EQ(check.height, 42);
    const SetupControl& button = l.controls[7];
    EXPECT_EQ(button.id, kStartButtonId);
    EXPECT_EQ(std::string(button.text), "Test");
    EXPECT_EQ(button.x, 180);
    EXPECT_EQ(button.y, 225);
    // Ids are the array index plus one, so the start button at index 7 has id 8. Reordering the
    // controls changes their ids.
    for (int i = 0; i < kSetupControlCount; ++i) EXPECT_EQ(l.controls[i].id, i + 1);
}

// At 96 DPI the client area is 400 by 200. -1 / 2 gives 0 and -3 / 2 gives -1; a shift or a floor
// would give -1 and -2.
TEST(SetupLayoutTest, CentringTruncatesTowardsZeroOnASmallDesktop) {
    const SetupLayout l = setupLayout(96, 399, 199);
    EXPECT_EQ(l.clientLeft, 0);  // (399 - 400) / 2
    EXPECT_EQ(l.clientTop, 0);
    const SetupLayout m = setupLayout(96, 397, 197);
    EXPECT_EQ(m.clientLeft, -1);
    EXPECT_EQ(m.clientTop, -1);
}

TEST(SetupSelectionTest, FillsTheChoiceFromTheSelectedRows) {
    ResolutionEntry entries[kMaxResolutions];
    const int n = buildResolutionList(2560, 1440, entries);
    SetupSelection s{};
    // Row 1 of this list is 1080p. The monitor below is 1920 by 1200, so the expected height of
    // 1080 can only come from the list.
    s.resolution = 1;
    s.aspect = 5;
    s.quality = 0;
    s.fullscreen = true;
    s.monitorLeft = 2560;
    s.monitorTop = 0;
    s.monitorWidth = 1920;
    s.monitorHeight = 1200;
    const LaunchChoice c = applySelection(s, entries, n);
    EXPECT_EQ(c.width, 1920);
    EXPECT_EQ(c.height, 1080);
    EXPECT_FLOAT_EQ(c.aspectRatio, 21.0f / 9.0f);
    EXPECT_EQ(c.quality, 0);
    EXPECT_TRUE(c.fullscreen);
    EXPECT_EQ(c.monitorLeft, 2560);
    EXPECT_EQ(c.monitorWidth, 1920);
    EXPECT_EQ(c.monitorHeight, 1200);
}

// An index of -1 must not be used to read the array. The size becomes 0 by 0, while the aspect is
// still taken from its own row.
TEST(SetupSelectionTest, AResolutionIndexOutsideTheListGivesZeroSize) {
    ResolutionEntry entries[kMaxResolutions];
    const int n = buildResolutionList(1280, 720, entries);
    SetupSelection s{};
    s.resolution = -1;  // no selection
    s.aspect = 3;
    const LaunchChoice c = applySelection(s, entries, n);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.height, 0);
    EXPECT_FLOAT_EQ(c.aspectRatio, 16.0f / 9.0f);
}

}  // namespace
