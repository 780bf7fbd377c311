// The display window on the running backend (headless offscreen SDL here, Win32 under Wine):
// a usable GL 3.3 compatibility context, the pump's quit rules and every fatal path.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// Values from the GL registry, written out because the file includes no GL header.
constexpr unsigned kGL_VERSION = 0x1F02;
constexpr unsigned kGL_COLOR_BUFFER_BIT = 0x4000;
constexpr unsigned kGL_RGBA = 0x1908;
constexpr unsigned kGL_UNSIGNED_BYTE = 0x1401;
constexpr unsigned kGL_CONTEXT_PROFILE_MASK = 0x9126;
constexpr unsigned kGL_CONTEXT_CORE_PROFILE_BIT = 0x1;

#if defined(_WIN32)
// GL entry points on Windows use stdcall. Calling one through a pointer of another convention
// would unbalance the stack in a 32-bit build.
#define GLAPI __stdcall
#else
#define GLAPI
#endif
using GetStringFn = const unsigned char*(GLAPI*)(unsigned);
using GetIntegervFn = void(GLAPI*)(unsigned, int*);
using ClearColorFn = void(GLAPI*)(float, float, float, float);
using ClearFn = void(GLAPI*)(unsigned);
using ReadPixelsFn = void(GLAPI*)(int, int, int, int, unsigned, unsigned, void*);

// The cast is unchecked: F has to match the parameters and calling convention of the named
// function exactly.
template <class F>
F proc(const char* name) {
    return reinterpret_cast<F>(platformGLProc(name));
}

// Gives each test its own 64 x 48 window. The tests' GL calls name no window, so they rely on
// platformCreateWindow leaving its context current on this thread. TearDown also runs after a
// failed ASSERT, so the window is destroyed either way.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { window = platformCreateWindow(64, 48, 0, 0, 1024, 768, false); }
    void TearDown() override { platformDestroyWindow(window); }
    DisplayWindow* window = nullptr;
};

TEST_F(WindowTest, ContextIsCompatibilityProfileAtLeast33) {
    auto getString = proc<GetStringFn>("glGetString");
    ASSERT_NE(getString, nullptr);
    const char* version = reinterpret_cast<const char*>(getString(kGL_VERSION));
    ASSERT_NE(version, nullptr);
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2) << version;
    EXPECT_GE(major * 10 + minor, 33) << version;
    // The profile mask can be queried only from GL 3.2 on. The version check above does not stop
    // the test, so an older context still gets here and has to skip the query. Only the core bit
    // is tested, since a context may also report no profile bit.
    if (major * 10 + minor >= 32) {
        int mask = 0;
        proc<GetIntegervFn>("glGetIntegerv")(kGL_CONTEXT_PROFILE_MASK, &mask);
        EXPECT_EQ(mask & kGL_CONTEXT_CORE_PROFILE_BIT, 0) << "core profile: " << version;
    }
}

TEST_F(WindowTest, ClearsAndReadsBackTheWindowFramebuffer) {
    auto clearColor = proc<ClearColorFn>("glClearColor");
    auto clear = proc<ClearFn>("glClear");
    auto readPixels = proc<ReadPixelsFn>("glReadPixels");
    ASSERT_TRUE(clearColor && clear && readPixels);
    clearColor(1.0f, 0.5f, 0.0f, 1.0f);
    clear(kGL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    // Read before the swap, because the back buffer's contents are undefined after it. Green was
    // cleared to 0.5, which is 127.5 of 255 and may round either way, hence the tolerance of 1.
    readPixels(10, 10, 1, 1, kGL_RGBA, kGL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    platformSwapBuffers(window);
}

// glCreateShader came with GL 2.0 and glBindFramebuffer with 3.0. On Windows opengl32.dll exports
// only GL 1.1, so there these two have to come from the driver.
TEST_F(WindowTest, LaterEntryPointsResolve) {
    EXPECT_NE(platformGLProc("glCreateShader"), nullptr);
    EXPECT_NE(platformGLProc("glBindFramebuffer"), nullptr);
}

TEST_F(WindowTest, PumpReportsQuitOnlyForEscapeAndClose) {
    EXPECT_TRUE(platformPumpMessages(window));
    platformPostTestInput(window, TestInput::OtherKey);
    EXPECT_TRUE(platformPumpMessages(window)) << "a key other than Escape does nothing";
    platformPostTestInput(window, TestInput::Escape);
    EXPECT_FALSE(platformPumpMessages(window));
    platformPostTestInput(window, TestInput::Close);
    EXPECT_FALSE(platformPumpMessages(window));
}

TEST_F(WindowTest, QuitStopsThePumpAndLeavesLaterMessagesQueued) {
    // The Escape behind the quit must survive the first pump: the second pump handles it (and
    // so sees a quit again); only the third finds the queue empty.
    platformPostTestInput(window, TestInput::Quit);
    platformPostTestInput(window, TestInput::Escape);
    EXPECT_FALSE(platformPumpMessages(window));
    EXPECT_FALSE(platformPumpMessages(window));
    EXPECT_TRUE(platformPumpMessages(window));
}

TEST_F(WindowTest, PumpKeepsKeyPressesInOrderAndOnlyTheLast32) {
    KeyPress key;
    while (platformNextKeyPress(window, &key)) {}  // whatever an earlier test left
    platformPostTestInput(window, TestInput::OtherKey);
    platformPostTestInput(window, TestInput::Escape);
    // Posted input becomes key presses only when pumped. The result is ignored because the Escape
    // makes it false.
    platformPumpMessages(window);
    ASSERT_TRUE(platformNextKeyPress(window, &key));
    EXPECT_EQ(key.key, KeyCode::Other);
    ASSERT_TRUE(platformNextKeyPress(window, &key));
    EXPECT_EQ(key.key, KeyCode::Escape) << "Escape is a key press as well as a quit";
    EXPECT_FALSE(platformNextKeyPress(window, &key));

    // Forty presses overfill the 32 that are kept: 0 to 7 are dropped and 8 to 39 stay. Only i =
    // 39 is Escape, so a buffer that refused new presses when full would end on another key and
    // fail the last check. Pumping after each post keeps the window's message queue short.
    for (int i = 0; i < 40; ++i) {
        platformPostTestInput(window, i < 39 ? TestInput::OtherKey : TestInput::Escape);
        platformPumpMessages(window);
    }
    int count = 0;
    KeyCode last = KeyCode::Other;
    while (platformNextKeyPress(window, &key)) {
        ++count;
        last = key.key;
    }
    EXPECT_EQ(count, 32);
    EXPECT_EQ(last, KeyCode::Escape) << "the newest press is kept, the oldest dropped";
}

// One call of platformCreateWindow and the client origin (x, y) expected from it.
struct FactsCase {
    const char* name;
    int width, height, left, top, monitorWidth, monitorHeight;
    bool fullscreen;
    int x, y;
};

// A window is centred by its client area, not its outer frame: (1024 - 320) / 2 = 352 and (768 -
// 180) / 2 = 294. The origin is not clamped to the monitor, so an 1100 x 800 client area starts at
// (-38, -16).
TEST(WindowCreate, ClientAreaTitleAndFrameFollowTheMode) {
    const FactsCase cases[] = {
        {"windowed centred", 320, 180, 0, 0, 1024, 768, false, 352, 294},
        {"windowed larger than the monitor", 1100, 800, 0, 0, 1024, 768, false, -38, -16},
        {"full screen over the monitor", 1024, 768, 0, 0, 1024, 768, true, 0, 0},
    };
    for (const FactsCase& c : cases) {
        DisplayWindow* w = platformCreateWindow(c.width, c.height, c.left, c.top, c.monitorWidth,
                                                c.monitorHeight, c.fullscreen);
        WindowFacts f{};
        ASSERT_TRUE(platformWindowFacts(w, &f)) << c.name;
        EXPECT_STREQ(f.title, "Vey - Noctil, by Zorvan") << c.name;
        EXPECT_EQ(f.clientWidth, c.width) << c.name;
        EXPECT_EQ(f.clientHeight, c.height) << c.name;
        EXPECT_EQ(f.clientX, c.x) << c.name;
        EXPECT_EQ(f.clientY, c.y) << c.name;
        EXPECT_EQ(f.borderless, c.fullscreen) << c.name;
        EXPECT_FALSE(f.resizable) << c.name;
        platformDestroyWindow(w);
    }
}

// glGetString needs a current context, so the second pass proves that a new one is made current
// after the first window and its context are gone.
TEST(WindowCreate, TwoWindowsInTurnEachGetAContext) {
    for (int i = 0; i < 2; ++i) {
        DisplayWindow* w = platformCreateWindow(32, 32, 0, 0, 1024, 768, false);
        auto getString = proc<GetStringFn>("glGetString");
        ASSERT_NE(getString, nullptr);
        EXPECT_NE(getString(kGL_VERSION), nullptr);
        platformDestroyWindow(w);
    }
}

// The box a test installs instead of the modal one: it proves the caption and text it got.
void recordingBox(const char* caption, const char* text) {
    // EXPECT_EXIT matches the child process's standard error, so printing is how the caption and
    // text reach the parent's check.
    std::fprintf(stderr, "[box:%s|%s]\n", caption, text);
}

// The parameter is a WindowStep as an int, from 0 to kWindowStepCount - 1, so the enumerators have
// to run from 0 without gaps.
class FatalPath : public ::testing::TestWithParam<int> {};

TEST_P(FatalPath, EachCreateStepEndsWithItsMessageAndCode1) {
    const WindowStep step = static_cast<WindowStep>(GetParam());
    const std::string expected = std::string("\\[box:Fatal error\\|") + windowStepMessage(step);
    // The statement runs in a child process, so the installed box and the forced failure never
    // reach the other tests. If the create call came back, _Exit(0) would end the child with a
    // code the check rejects.
    EXPECT_EXIT(
        {
            platformSetFatalBox(recordingBox);
            platformForceWindowFailure(step);
            platformCreateWindow(32, 32, 0, 0, 1024, 768, false);
            std::fprintf(stderr, "returned\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), expected);
}

// Each step named by its message: "Could_not_set_pixel_format".
INSTANTIATE_TEST_SUITE_P(AllSteps, FatalPath, ::testing::Range(0, kWindowStepCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name and needs each name to be unique, so two steps must
                             // not have messages that reduce to the same text.
                             std::string name;
                             for (const char* c = windowStepMessage(static_cast<WindowStep>(info.param)); *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                                 else if (*c == ' ') name += '_';
                             return name;
                         });

TEST(Fatal, WritesTheTextToStandardErrorAndSkipsEverythingElse) {
    // The pattern runs across the newline, which fixes the order: the plain text comes first and
    // the box follows directly.
    EXPECT_EXIT(
        {
            platformSetFatalBox(recordingBox);
            platformFatal("Missing entry point glFoo.");
        },
        ::testing::ExitedWithCode(1), "Missing entry point glFoo.\n\\[box:Fatal error\\|Missing");
}

TEST(Clock, AdvancesInMilliseconds) {
    uint32_t a = platformMilliseconds();
    uint32_t b = a;
    // The bounded loop makes a stopped clock fail instead of hang. The unsigned difference
    // survives a wrap: from 0xFFFFFFFF to 1 it is 2.
    for (int i = 0; i < 100000000 && b - a < 2; ++i) b = platformMilliseconds();
    EXPECT_GE(b - a, 2u);
    EXPECT_LT(b - a, 1000u);
}

TEST(Monitor, PrimaryMonitorHasAnArea) {
    // Zeroed first, so a field the call leaves unset fails its check.
    MonitorInfo m{};
    ASSERT_TRUE(platformPrimaryMonitor(&m));
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
    EXPECT_GT(m.dpi, 0);
}

}  // namespace

// The death test style is set after InitGoogleTest has parsed the arguments, so it overrides one
// given on the command line.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The GL driver starts threads; re-executing is the safe way to run death tests then.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
