// Wave output on SDL2: an audio callback reads the song buffer at a play cursor, so nothing is
// copied before it is rendered. No device (or no audio driver) means the show runs silently.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>

#include "platform/platform.h"

static SDL_AudioDeviceID device = 0;
static const float* playBuffer = nullptr;
static uint32_t playFrames = 0;
static std::atomic<uint32_t> playCursor{0};

static void fill(void*, Uint8* stream, int bytes) {
    uint32_t want = uint32_t(bytes) / 8;
    uint32_t at = playCursor.load(std::memory_order_relaxed);
    uint32_t have = at < playFrames ? playFrames - at : 0;
    uint32_t n = want < have ? want : have;
    if (n > 0) std::memcpy(stream, playBuffer + size_t(at) * 2, size_t(n) * 8);
    if (n < want) std::memset(stream + size_t(n) * 8, 0, size_t(want - n) * 8);
    playCursor.store(at + n, std::memory_order_relaxed);
}

bool platformAudioOpen() {
    if (device != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = fill;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device != 0;
}

void platformAudioPlay(const float* buffer, uint32_t frames) {
    if (device == 0) return;
    SDL_LockAudioDevice(device);
    playBuffer = buffer;
    playFrames = frames;
    playCursor.store(0);
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
}

void platformAudioReset() {
    if (device == 0) return;
    SDL_PauseAudioDevice(device, 1);
    SDL_LockAudioDevice(device);
    playCursor.store(0);
    playFrames = 0;
    SDL_UnlockAudioDevice(device);
}
