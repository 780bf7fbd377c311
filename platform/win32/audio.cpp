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
