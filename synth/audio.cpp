// Render thread and playback. The render thread is detached and never joined: the song buffer,
// the modules and the bank are never freed, so the process may end while it still runs.
#include "synth/audio.h"

#include <atomic>
#include <thread>

#include "platform/platform.h"
#include "synth/assets.h"
#include "synth/song_size.h"
#include "synth/synth.h"

// Zero-filled static storage: the system commits its pages as the render reaches them.
static float songBuffer[(kSongBufferFrames > 0 ? kSongBufferFrames : 1) * 2];
static bool isPlaying = false;
// Raised by the render thread after every tick; only the viewer's playback reads it.
static std::atomic<uint32_t> framesRendered{0};

static void publishRendered(int32_t framesDone, int32_t, void*) {
    framesRendered.store(uint32_t(framesDone), std::memory_order_release);
}

uint32_t songFrames() { return kSongTotalFrames; }
uint32_t songBufferFrames() { return kSongBufferFrames; }

void startAudio() {
    buildSynth();
    std::thread(renderSongFrames, songBuffer, -1, publishRendered, nullptr).detach();
    platformAudioOpen();  // when it fails the show runs silently
}

void startPlayback() {
    if (isPlaying) {
        platformAudioReset();
        isPlaying = false;
    }
    platformAudioPlay(songBuffer, kSongTotalFrames);
    isPlaying = true;
}

uint32_t songFrameAtShowTime(int32_t showTimeMs) {
    return showTimeMs <= 0 ? 0 : uint32_t(int64_t(showTimeMs) * 44100 / 1000);
}

uint32_t songFramesRendered() { return framesRendered.load(std::memory_order_acquire); }

void startPlaybackAt(int32_t showTimeMs) {
    if (isPlaying) platformAudioReset();
    platformAudioPlayFrom(songBuffer, kSongTotalFrames, songFrameAtShowTime(showTimeMs),
                          &framesRendered);
    isPlaying = true;
}

void seekPlayback(int32_t showTimeMs) { platformAudioSeek(songFrameAtShowTime(showTimeMs)); }

void pausePlayback(bool paused) { platformAudioPause(paused); }

uint32_t renderSongPrefixInto(float* buffer, uint32_t frames, SongProgress progress, void* user) {
    if (frames > kSongTotalFrames) frames = kSongTotalFrames;
    buildSynth();
    renderSongFrames(buffer, int32_t(frames), progress, user);
    destroySynth();
    return frames;
}

uint32_t renderSongInto(float* buffer, SongProgress progress, void* user) {
    buildSynth();
    renderSongFrames(buffer, -1, progress, user);
    destroySynth();
    return kSongTotalFrames;
}
