// Wave output on Windows: one waveOut device opened for IEEE-float stereo, one header that
// covers the whole song buffer, written once. Results are not tested: without a device the
// calls fail and the show runs silently.
#include <windows.h>
#include <mmsystem.h>

#include "platform/platform.h"

static HWAVEOUT waveOutHandle = nullptr;
static WAVEHDR playbackHeader;

bool platformAudioOpen() {
    WAVEFORMATEX format = {};
    format.wFormatTag = 3;  // WAVE_FORMAT_IEEE_FLOAT
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 352800;
    format.nBlockAlign = 8;
    format.wBitsPerSample = 32;
    format.cbSize = 0;
    return waveOutOpen(&waveOutHandle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
}

void platformAudioPlay(const float* buffer, uint32_t frames) {
    playbackHeader.lpData = reinterpret_cast<LPSTR>(const_cast<float*>(buffer));
    playbackHeader.dwBufferLength = frames * 8;
    waveOutPrepareHeader(waveOutHandle, &playbackHeader, sizeof playbackHeader);
    waveOutWrite(waveOutHandle, &playbackHeader, sizeof playbackHeader);
}

void platformAudioReset() { waveOutReset(waveOutHandle); }

// The native device reads the buffer as it stands: no rendered count, no silence of its own.
static const float* playBuffer = nullptr;
static uint32_t playFrames = 0;

void platformAudioPlayFrom(const float* buffer, uint32_t frames, uint32_t firstFrame,
                           const std::atomic<uint32_t>*) {
    playBuffer = buffer;
    playFrames = frames;
    platformAudioSeek(firstFrame);
}

void platformAudioSeek(uint32_t frame) {
    if (!playBuffer) return;
    if (frame > playFrames) frame = playFrames;
    waveOutReset(waveOutHandle);
    waveOutUnprepareHeader(waveOutHandle, &playbackHeader, sizeof playbackHeader);
    playbackHeader = WAVEHDR{};
    platformAudioPlay(playBuffer + size_t(frame) * 2, playFrames - frame);
}

void platformAudioPause(bool paused) {
    if (paused) waveOutPause(waveOutHandle);
    else waveOutRestart(waveOutHandle);
}
