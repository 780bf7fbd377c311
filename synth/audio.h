// The soundtrack: synthesised once on a render thread into one buffer that the wave output
// plays from its start. The main sequence calls startAudio before the content build and
// startPlayback right before the frame loop.
#pragma once
#include <cstdint>

// Builds the synthesiser (constants, patch graph, song, sample bank), starts the detached render
// thread and opens the wave output (silence when there is none). Returns without waiting.
void startAudio();
// Queues the whole song on the device from its first frame; a second call restarts it.
void startPlayback();

// The viewer's playback: the device plays from the song frame of a show time and moves on with
// the picture; frames the render thread has not written yet play as silence, so nothing from
// another time is ever heard.
void startPlaybackAt(int32_t showTimeMs);
void seekPlayback(int32_t showTimeMs);
// Stops or resumes the device; the play position stays.
void pausePlayback(bool paused);
// Song frames the render thread has written so far.
uint32_t songFramesRendered();
// Song frame of a show time: show time 0 is the song's first frame.
uint32_t songFrameAtShowTime(int32_t showTimeMs);

// Frames of the shipped song, and the buffer it needs (rounded up to whole render blocks); both
// come from the compiled song's header.
uint32_t songFrames();
uint32_t songBufferFrames();
// Offline: builds the synthesiser, renders the whole song into `buffer` (room for
// songBufferFrames() interleaved stereo frames) on the calling thread, and frees the synthesiser
// again. Returns the song's frame count. Not for use while startAudio's thread may run.
// `progress`, when given, is told after every tick how many frames of how many are done (it
// runs under the caller's own control register, not the synthesiser's).
using SongProgress = void (*)(int32_t framesDone, int32_t framesTotal, void* user);
uint32_t renderSongInto(float* buffer, SongProgress progress = nullptr, void* user = nullptr);
// The same for the song's first `frames` frames only (a short capture need not wait for the
// whole song): renders whole ticks up to at least that many, returns min(frames, song frames).
uint32_t renderSongPrefixInto(float* buffer, uint32_t frames, SongProgress progress = nullptr,
                              void* user = nullptr);
