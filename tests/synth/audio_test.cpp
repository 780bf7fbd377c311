// The show's audio start: build, detached render thread, device, playback; twice playback
// restarts it. Runs in its own process: the render thread owns the synthesiser from then on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "synth/audio.h"

TEST(Audio, StartsAndPlaysWhetherOrNotADeviceOpens) {
    startAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    startPlayback();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    startPlayback();  // resets the device, then plays from the start again
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The process ends while the render thread may still run; nothing it uses is freed.
}
