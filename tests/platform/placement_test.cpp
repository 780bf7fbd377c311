// Window placement and the start-up show command: pure rules shared by both backends.
#include <gtest/gtest.h>

#include "platform/platform.h"

// Each row gives a client size, the monitor's corner and size, and the mode, followed by the
// expected client origin. The name is printed on failure to identify the row.
struct PlacementCase {
    const char* name;
    int width, height, left, top, monitorWidth, monitorHeight;
    bool fullscreen;
    int x, y;
};

// In windowed mode the origin is the monitor's corner plus half the size difference. On the second
// monitor that is 1920 + (1920 - 1280) / 2 = 2240 and -100 + (1080 - 720) / 2 = 80. Full screen
// returns the corner itself, whatever the client size.
TEST(WindowPlacement, FollowsModeAndMonitor) {
    const PlacementCase cases[] = {
        {"windowed centred", 1280, 720, 0, 0, 1920, 1080, false, 320, 180},
        {"windowed on second monitor", 1280, 720, 1920, -100, 1920, 1080, false, 2240, 80},
        {"windowed odd difference rounds down", 1281, 721, 0, 0, 1920, 1080, false, 319, 179},
        {"windowed exactly the monitor", 1920, 1080, 10, 20, 1920, 1080, false, 10, 20},
        // Arithmetic shift: (1024 - 1281) >> 1 is -129, not -128.
        {"windowed larger than monitor", 1281, 801, 0, 0, 1024, 768, false, -129, -17},
        {"full screen at the monitor corner", 1920, 1080, -1920, 0, 1920, 1080, true, -1920, 0},
        {"full screen ignores a larger client", 4000, 3000, 5, 6, 1920, 1080, true, 5, 6},
    };
    for (const PlacementCase& c : cases) {
        WindowPlacement p = windowClientOrigin(c.width, c.height, c.left, c.top, c.monitorWidth,
                                               c.monitorHeight, c.fullscreen);
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
    }
}

// The flag decides, not the value: without it the 3 is ignored and 10, SW_SHOWDEFAULT, is
// returned, while with it even 0 passes through unchanged.
TEST(ShowCommand, DefaultsToShowDefaultWithoutFlag) {
    EXPECT_EQ(showCommandFromStartup(false, 3), 10);
    EXPECT_EQ(showCommandFromStartup(true, 3), 3);
    EXPECT_EQ(showCommandFromStartup(true, 0), 0);
}

TEST(WindowStepMessages, OnePerStep) {
    EXPECT_STREQ(windowStepMessage(WindowStep::RegisterWindowClass), "Could not register window class.");
    EXPECT_STREQ(windowStepMessage(WindowStep::MakeCurrent), "Could not use rendering context.");
    // None and Count name no step, so they yield a null pointer rather than an empty text.
    EXPECT_EQ(windowStepMessage(WindowStep::None), nullptr);
    EXPECT_EQ(windowStepMessage(WindowStep::Count), nullptr);
}
