// Render thread and playback. The render thread is detached and never joined: the song buffer,
// the modules and the bank are never freed, so the process may end while it still runs.
#include "synth/audio.h"

#include <thread>

#include "platform/platform.h"
#include "synth/assets.h"
#include "synth/song_size.h"
#include "synth/synth.h"

// Zero-filled static storage: the system commits its pages as the render reaches them.
static float songBuffer[(kSongBufferFrames > 0 ? kSongBufferFrames : 1) * 2];
static bool isPlaying = false;

uint32_t songFrames() { return kSongTotalFrames; }
uint32_t songBufferFrames() { return kSongBufferFrames; }

void startAudio() {
    buildSynth();
    std::thread(renderSong, songBuffer).detach();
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
