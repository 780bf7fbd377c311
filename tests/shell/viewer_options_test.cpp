// noctil's viewer options: what each sets, the errors that give exit code 2, and the settings
// the main sequence starts with in place of the setup dialog's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/viewer_options.h"

namespace {

// args is taken by value because the program name is put in front, where a real command line has
// it. Callers that don't care about the message leave error out, and the parser then writes to a
// local string.
ParseResult parse(std::vector<const char*> args, ViewerOptions* o, std::string* error = nullptr) {
    std::string ignored;
    args.insert(args.begin(), "noctil");
    return parseViewerOptions(int(args.size()), args.data(), o, error ? error : &ignored);
}

TEST(ViewerOptions, DefaultsAndEveryOption) {
    // A single unrelated option is given, so the other fields show their defaults.
    ViewerOptions d;
    ASSERT_EQ(parse({"--hud"}, &d), ParseResult::Ok);
    EXPECT_EQ(d.start, 0);
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 720);
    EXPECT_EQ(d.windowWidth, 1280);
    EXPECT_EQ(d.quality, 2);
    EXPECT_FALSE(d.fullscreen);
    EXPECT_FALSE(d.loopShot);
    EXPECT_TRUE(d.hud);

    // Options may come in any mix of flags and valued pairs. haveSize records that the size was
    // asked for, which the width alone can't tell when it equals the default.
    ViewerOptions o;
    ASSERT_EQ(parse({"--start", "200000", "--size", "640x360", "--quality", "low", "--loop-shot",
                     "--fullscreen"},
                    &o),
              ParseResult::Ok);
    EXPECT_EQ(o.start, 200000);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_TRUE(o.haveSize);
    EXPECT_EQ(o.quality, 0);
    EXPECT_TRUE(o.loopShot);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_FALSE(o.hud);

    // The size of the picture and that of the window are separate: 320 by 180 is rendered and 640
    // by 360 is shown.
    ViewerOptions w;
    ASSERT_EQ(parse({"--size", "320x180", "--window", "640x360"}, &w), ParseResult::Ok);
    EXPECT_EQ(w.windowWidth, 640);
    EXPECT_EQ(w.windowHeight, 360);
}

TEST(ViewerOptions, HelpVersionAndErrors) {
    ViewerOptions o;
    // Help wins even after a valid option and is a result of its own, so it can't be mistaken for
    // an error.
    EXPECT_EQ(parse({"--start", "5", "--help"}, &o), ParseResult::Help);
    EXPECT_EQ(parse({"--version"}, &o), ParseResult::Version);
    // The cases cover a missing value, both ends just outside 0 to 235000, trailing letters, a
    // size with one number or a zero side, unknown words and options, and a window size combined
    // with full screen.
    const std::vector<std::vector<const char*>> bad = {
        {"--start"},                 {"--start", "-1"},        {"--start", "235001"},
        {"--start", "1s"},           {"--size", "640"},        {"--size", "0x360"},
        {"--quality", "ultra"},      {"--at", "0"},            {"--frobnicate"},
        {"--window", "800x450", "--fullscreen"},
    };
    for (const auto& args : bad) {
        // Options and message are new for each case, so a message left by an earlier failure can't
        // satisfy the check.
        ViewerOptions v;
        std::string error, line;
        for (const char* a : args) line += std::string(a) + " ";
        EXPECT_EQ(parse(args, &v, &error), ParseResult::Error) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(ViewerOptions, UsageNamesTheOptionsAndTheKeys) {
    const std::string usage = viewerUsage();
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(usage.rfind("usage: noctil [options]\n", 0), 0u);
    for (const char* text : {"--start MS", "--size WxH", "--window WxH", "--fullscreen",
                             "--quality Q", "--loop-shot", "--hud", "--help", "--version", "Space",
                             "Page Up", "Escape"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

struct SettingsCase {
    const char* what;
    std::vector<const char*> args;
    int width, height;                     // render size
    // The flag expected in the settings, not the option: it is also true for --window, where the
    // presented size takes the place of the monitor's.
    bool fullscreen;
    int monitorLeft, monitorTop, monitorWidth, monitorHeight;
    float aspect;
};

TEST(ViewerOptions, LaunchSettings) {
    // The left edge of 100 shows whether the monitor's offset is carried through. A window 1000
    // wide is centred at 100 + (1920 - 1000) / 2 = 560, and one 500 high at (1080 - 500) / 2 =
    // 290.
    const MonitorInfo monitor{100, 0, 1920, 1080, 96};
    // The aspect follows what is shown, not what is rendered: 320 by 180 in a window of 1000 by
    // 500 gives 2.0, and 960 by 540 in full screen keeps the ratio of the monitor.
    const std::vector<SettingsCase> cases = {
        {"windowed at the size", {"--size", "640x360"}, 640, 360, false, 100, 0, 1920, 1080,
         640.0f / 360.0f},
        {"a presented size: a window of that size, centred",
         {"--size", "320x180", "--window", "1000x500"}, 320, 180, true, 100 + 460, 290, 1000, 500,
         2.0f},
        {"full screen at the monitor's size", {"--fullscreen"}, 1920, 1080, true, 100, 0, 1920,
         1080, 1920.0f / 1080.0f},
        {"full screen at a chosen size", {"--fullscreen", "--size", "960x540"}, 960, 540, true, 100,
         0, 1920, 1080, 1920.0f / 1080.0f},
    };
    for (const SettingsCase& c : cases) {
        ViewerOptions o;
        ASSERT_EQ(parse(c.args, &o), ParseResult::Ok) << c.what;
        LaunchSettings s{};
        viewerLaunchSettings(o, monitor, &s);
        EXPECT_EQ(s.accepted, 1) << c.what;
        EXPECT_EQ(s.width, c.width) << c.what;
        EXPECT_EQ(s.height, c.height) << c.what;
        EXPECT_EQ(s.fullscreen != 0, c.fullscreen) << c.what;
        EXPECT_EQ(s.monitorLeft, c.monitorLeft) << c.what;
        EXPECT_EQ(s.monitorTop, c.monitorTop) << c.what;
        EXPECT_EQ(s.monitorWidth, c.monitorWidth) << c.what;
        EXPECT_EQ(s.monitorHeight, c.monitorHeight) << c.what;
        EXPECT_FLOAT_EQ(s.aspectRatio, c.aspect) << c.what;
        // What the main sequence makes of it: the window is the presented size.
        const DisplayConfig d = displayConfigFromSettings(s);
        EXPECT_EQ(d.renderWidth, c.width) << c.what;
        // With the flag set, the window takes the monitor fields, which is how a presented size
        // reaches the window; otherwise it equals the render size.
        EXPECT_EQ(d.windowWidth, c.fullscreen ? c.monitorWidth : c.width) << c.what;
    }
}

// "medium" is 1, between "low" at 0 and the default of 2, so the check can't pass on an untouched
// value.
TEST(ViewerOptions, QualityReachesTheSettings) {
    ViewerOptions o;
    ASSERT_EQ(parse({"--quality", "medium"}, &o), ParseResult::Ok);
    LaunchSettings s{};
    viewerLaunchSettings(o, MonitorInfo{0, 0, 1920, 1080, 96}, &s);
    EXPECT_EQ(s.quality, 1);
}

}  // namespace
