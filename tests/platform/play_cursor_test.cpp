// The play cursor of the wave output: what each device request plays, after seeks and while the
// song's render is behind the picture.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"

namespace {

struct SpanCase {
    const char* what;
    uint32_t cursor, want, frames, rendered;
    uint32_t copy, silence, next;
};

TEST(PlaySpan, Cases) {
    const std::vector<SpanCase> cases = {
        {"all rendered", 0, 2048, 100000, 100000, 2048, 0, 2048},
        {"the show's own path: rendered is the length", 5000, 2048, 100000, 100000, 2048, 0, 7048},
        {"render ahead of the cursor", 1000, 512, 100000, 50000, 512, 0, 1512},
        {"render inside the request", 1000, 512, 100000, 1200, 200, 312, 1512},
        {"render exactly at the cursor", 1000, 512, 100000, 1000, 0, 512, 1512},
        {"render behind: silence, the cursor moves on", 90000, 512, 100000, 40000, 0, 512, 90512},
        {"nothing rendered yet", 0, 512, 100000, 0, 0, 512, 512},
        {"rendered past the song (whole last block)", 99900, 512, 100000, 100032, 100, 412, 100000},
        {"the end of the song", 99900, 512, 100000, 100000, 100, 412, 100000},
        {"after the end", 100000, 512, 100000, 100000, 0, 512, 100000},
        {"a cursor beyond the length stays", 100500, 512, 100000, 100000, 0, 512, 100500},
        {"empty request", 500, 0, 100000, 100000, 0, 0, 500},
    };
    for (const SpanCase& c : cases) {
        const PlaySpan s = playSpan(c.cursor, c.want, c.frames, c.rendered);
        EXPECT_EQ(s.copy, c.copy) << c.what;
        EXPECT_EQ(s.silence, c.silence) << c.what;
        EXPECT_EQ(s.nextCursor, c.next) << c.what;
    }
}

// A device that asks for 256 frames a request while a render thread writes 1024 frames in the
// same time, and a viewer that seeks far ahead of the render, then back. Every frame
// that sounds must be the frame of the play position it sounds at; the sound must come back
// once the render has passed the position.
TEST(PlaySpan, SeeksNeverPlayAnotherTimesSound) {
    constexpr uint32_t kFrames = 100000, kWant = 256;
    std::vector<uint32_t> song(kFrames);  // each frame holds its own index
    for (uint32_t i = 0; i < kFrames; ++i) song[i] = i;
    uint32_t rendered = 0, cursor = 0;
    int sounding = 0, silentAfterReady = 0, wrong = 0, waited = 0;
    for (int request = 0; request < 80; ++request) {
        if (request == 5) cursor = 20000;   // seek far ahead of the render (5120)
        if (request == 60) cursor = 3000;   // and back into what is rendered
        const uint32_t position = cursor;
        const PlaySpan span = playSpan(cursor, kWant, kFrames, rendered);
        for (uint32_t i = 0; i < span.copy; ++i) {
            ++sounding;
            if (song[cursor + i] != position + i) ++wrong;
            if (cursor + i >= rendered) ++wrong;  // not written yet
        }
        if (span.copy < kWant && position + kWant <= rendered) ++silentAfterReady;
        if (span.copy == 0) ++waited;
        cursor = span.nextCursor;
        rendered = rendered + 1024 < kFrames ? rendered + 1024 : kFrames;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(silentAfterReady, 0) << "rendered sound must play";
    // Silent: request 0 (nothing rendered yet) and requests 5 to 24, until the render, 768
    // frames a request faster than the cursor, has passed 20000 + 256 (k - 5).
    EXPECT_EQ(waited, 21);
    EXPECT_EQ(sounding, (80 - 21) * 256);
}

}  // namespace
