// The native window's class and styles, as the show's window must have them.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

constexpr uint32_t kVisible = 0x10000000, kClipSiblings = 0x04000000, kClipChildren = 0x02000000;
constexpr uint32_t kCaption = 0x00C00000, kSysMenu = 0x00080000, kPopup = 0x80000000;
constexpr uint32_t kThickFrame = 0x00040000, kMinimizeBox = 0x00020000, kMaximizeBox = 0x00010000;
// The same bit as kThickFrame, but tested against exStyle, a separate word, so the two never mix.
constexpr uint32_t kAppWindow = 0x00040000;

TEST(NativeWindow, WindowedClassAndStyles) {
    DisplayWindow* w = platformCreateWindow(320, 180, 0, 0, 1024, 768, false);
    WindowFacts f{};
    // ASSERT, not EXPECT: without the facts, the checks below would only read the zeroes of f{}.
    ASSERT_TRUE(platformWindowFacts(w, &f));
    EXPECT_STREQ(f.className, "ZRVWindow");
    // Compared whole, so an extra class style bit fails here; the style checks below look at
    // chosen bits only.
    EXPECT_EQ(f.classStyle, 0x23u);
    // kCaption is two bits, so the masked value is compared with the full mask; a non-zero test
    // would pass with one bit set.
    EXPECT_EQ(f.style & (kVisible | kClipSiblings | kClipChildren | kCaption | kSysMenu),
              kVisible | kClipSiblings | kClipChildren | kCaption | kSysMenu);
    EXPECT_EQ(f.style & (kThickFrame | kMinimizeBox | kMaximizeBox | kPopup), 0u);
    EXPECT_NE(f.exStyle & kAppWindow, 0u);
    platformDestroyWindow(w);
}

TEST(NativeWindow, FullScreenIsAPopUp) {
    DisplayWindow* w = platformCreateWindow(1024, 768, 0, 0, 1024, 768, true);
    WindowFacts f{};
    ASSERT_TRUE(platformWindowFacts(w, &f));
    EXPECT_EQ(f.style & (kPopup | kVisible | kClipSiblings | kClipChildren),
              kPopup | kVisible | kClipSiblings | kClipChildren);
    EXPECT_EQ(f.style & kCaption, 0u);
    EXPECT_NE(f.exStyle & kAppWindow, 0u);
    platformDestroyWindow(w);
}

TEST(NativeWindow, ClassIsFreeAgainAfterTeardown) {
    // A second window registers the class again: teardown unregistered it.
    for (int i = 0; i < 2; ++i) {
        DisplayWindow* w = platformCreateWindow(64, 64, 0, 0, 1024, 768, false);
        // Matters on the second pass, when a quit from destroying the first window could still be
        // queued.
        EXPECT_TRUE(platformPumpMessages(w)) << "no quit left over from an earlier teardown";
        platformDestroyWindow(w);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Set after InitGoogleTest, so this value wins over a command-line flag.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
