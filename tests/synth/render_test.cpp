// The shipped demonstration song: it renders clean and identically every time.
#include <cmath>
#include <cstring>

#include "synth/assets.h"
#include "synth/audio.h"
#include "tests/synth/synth_fixture.h"

namespace {

// A decoded copy of the shipped song, cut to `seconds`.
std::vector<uint8_t> shortDemo(double seconds) {
    const uint8_t* decoded = shippedSong();
    uint32_t L;
    std::memcpy(&L, decoded + 12, 4);
    std::vector<uint8_t> s(decoded, decoded + 16 + L + 4);
    int32_t total = int32_t(seconds * 44100);
    std::memcpy(&s[4], &total, 4);
    return s;
}

std::vector<float> renderDemo(double seconds) {
    std::vector<uint8_t> s = shortDemo(seconds);
    std::vector<float> out(size_t(songBufferFramesOf(s.data())) * 2);
    buildSynthFrom(patchWords, s.data(), nullptr, 0);
    renderSong(out.data());
    destroySynth();
    out.resize(size_t(songTotalFrames(s.data())) * 2);
    return out;
}

TEST(DemoSong, RendersWithoutNanOrInfinityAndWithoutClipping) {
    std::vector<float> buffer(size_t(songBufferFrames()) * 2);
    uint32_t frames = renderSongInto(buffer.data());
    ASSERT_EQ(frames, songFrames());
    ASSERT_GT(frames, 44100u * 50);  // about a minute
    float peak = 0;
    size_t silentSeconds = 0;
    for (uint32_t s = 0; s + 44100 <= frames; s += 44100) {
        float secondPeak = 0;
        for (uint32_t f = s; f < s + 44100; ++f) {
            for (int k = 0; k < 2; ++k) {
                float v = buffer[2 * size_t(f) + k];
                ASSERT_TRUE(std::isfinite(v)) << "frame " << f;
                secondPeak = std::max(secondPeak, std::fabs(v));
            }
        }
        peak = std::max(peak, secondPeak);
        silentSeconds += secondPeak < 0.01f;
    }
    EXPECT_LT(peak, 1.0f);
    EXPECT_EQ(silentSeconds, 0u);  // notes play from the first bar to the end
}

TEST(DemoSong, TwoRendersAreBitIdentical) {
    std::vector<float> a = renderDemo(26.0), b = renderDemo(26.0);  // through the lead's entry
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

TEST(DemoSong, RenderingRestoresTheCallersControlRegister) {
    uint32_t before = enterRenderCsr();
    leaveRenderCsr(0x1F80);  // the default: round to nearest, all exceptions masked
    renderDemo(0.1);
    EXPECT_EQ(enterRenderCsr() & ~0x3Fu, 0x1F80u);
    leaveRenderCsr(before);
}

}  // namespace
