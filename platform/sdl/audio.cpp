// Wave output on SDL2: an audio callback reads the song buffer at a play cursor, so nothing is
// copied before it is rendered. No device (or no audio driver) means the show runs silently.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>

#include "platform/platform.h"

static SDL_AudioDeviceID device = 0;
// Borrowed from the caller of play: the samples must stay alive for as long as the callback may
// read them.
static const float* playBuffer = nullptr;
static uint32_t playFrames = 0;
static std::atomic<uint32_t> playCursor{0};
// The writer's count of frames in the buffer (viewer playback); null: the buffer as it stands.
static const std::atomic<uint32_t>* playRendered = nullptr;

// Runs on SDL's audio thread with the device lock held. A frame is two 4-byte floats, so a request
// of 16384 bytes is 2048 frames.
static void fill(void*, Uint8* stream, int bytes) {
    const uint32_t want = uint32_t(bytes) / 8;
    const uint32_t at = playCursor.load(std::memory_order_relaxed);
    const uint32_t rendered =
        playRendered ? playRendered->load(std::memory_order_acquire) : playFrames;
    const PlaySpan span = playSpan(at, want, playFrames, rendered);
    if (span.copy > 0) std::memcpy(stream, playBuffer + size_t(at) * 2, size_t(span.copy) * 8);
    // SDL does not clear the stream first, so frames without samples have to be zeroed here.
    if (span.silence > 0) std::memset(stream + size_t(span.copy) * 8, 0, size_t(span.silence) * 8);
    playCursor.store(span.nextCursor, std::memory_order_relaxed);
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
    // With no format changes allowed, SDL converts for the hardware, and fill can rely on 8-byte
    // frames. The device starts paused.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device != 0;
}

static void play(const float* buffer, uint32_t frames, uint32_t first,
                 const std::atomic<uint32_t>* rendered) {
    if (device == 0) return;
    // The lock keeps fill out while the fields change, so it cannot pair a new buffer with an old
    // length.
    SDL_LockAudioDevice(device);
    playBuffer = buffer;
    playFrames = frames;
    playRendered = rendered;
    // A start past the end is clamped: first 500 with 300 frames gives 300.
    playCursor.store(first < frames ? first : frames);
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
}

void platformAudioPlay(const float* buffer, uint32_t frames) { play(buffer, frames, 0, nullptr); }

void platformAudioPlayFrom(const float* buffer, uint32_t frames, uint32_t firstFrame,
                           const std::atomic<uint32_t>* rendered) {
    play(buffer, frames, firstFrame, rendered);
}

void platformAudioSeek(uint32_t frame) {
    if (device == 0) return;
    SDL_LockAudioDevice(device);
    // Under the lock, as fill loads the cursor and later stores its successor; a seek landing
    // between the two would be overwritten.
    playCursor.store(frame < playFrames ? frame : playFrames);
    SDL_UnlockAudioDevice(device);
}

void platformAudioPause(bool paused) {
    if (device == 0) return;
    SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

void platformAudioReset() {
    if (device == 0) return;
    SDL_PauseAudioDevice(device, 1);
    SDL_LockAudioDevice(device);
    playCursor.store(0);
    playFrames = 0;
    playRendered = nullptr;
    SDL_UnlockAudioDevice(device);
}
