// noctil-render's progress line: what is done of the total, the rate in the step's own unit and
// the time left, with "?" until a rate is known.
#include <gtest/gtest.h>

#include "tools/render/progress.h"

namespace {

TEST(ProgressText, EachUnitSaysDoneTotalRateAndTimeLeft) {
    const struct {
        const char* what;
        ProgressUnit unit;
        int64_t done, total;
        double rate, left;
        const char* text;
    } cases[] = {
        {"content", ProgressUnit::Steps, 45, 91, 6.3, 7.3, "content 45/91 (49%), 6.3 steps/s, 0:07 left"},
        {"frame", ProgressUnit::Frames, 12, 240, 1.24, 182.4, "frame 12/240 (5%), 1.2 fps, 3:02 left"},
        // Software rendering: seconds a frame rather than "0.0 fps".
        {"frame", ProgressUnit::Frames, 1, 4, 0.4, 7.5, "frame 1/4 (25%), 0.40 fps (2.5 s a frame), 0:08 left"},
        {"soundtrack", ProgressUnit::SongFrames, 45 * 44100, 235 * 44100, 4.1 * 44100, 46,
         "soundtrack 45.0/235.0 s (19%), 4.1x real time, 0:46 left"},
        {"frame", ProgressUnit::Frames, 0, 10, 0, -1, "frame 0/10 (0%), ? fps, ? left"},
        {"content", ProgressUnit::Steps, 91, 91, 40, 0, "content 91/91 (100%), 40.0 steps/s, 0:00 left"},
        {"frame", ProgressUnit::Frames, 14100, 14100, 2, 0, "frame 14100/14100 (100%), 2.0 fps, 0:00 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressText(c.what, c.unit, c.done, c.total, c.rate, c.left), c.text);
}

TEST(ProgressText, ClockShowsHoursOnlyWhenThereAreAny) {
    EXPECT_EQ(clockText(0), "0:00");
    EXPECT_EQ(clockText(59.6), "1:00");
    EXPECT_EQ(clockText(3599), "59:59");
    EXPECT_EQ(clockText(3725), "1:02:05");
}

}  // namespace
