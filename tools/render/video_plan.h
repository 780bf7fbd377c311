// What a --video capture makes, decided before anything runs: container and codecs from the file
// name and options, the frames and the span of the song that goes with them, and the ffmpeg
// argument vectors. No processes or files here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/modes.h"

constexpr int kSongRate = 44100;

struct VideoPlan {
    std::string muxer;          // ffmpeg format name: mp4, mov or matroska
    bool lossless = false;      // ffv1 picture and float PCM sound, else H.264 and AAC
    int width = 0, height = 0;  // picture size: the presented window
    int fps = 0;
    int32_t from = 0;           // show time of the first frame
    int32_t sequenceFrom = 0;   // show time where the frames' sequence (and its particles) began
    int frames = 0;             // frames of the range at from, from + 1000/fps, ... up to to
    int64_t audioStart = 0;     // first song frame: from x 44.1
    int64_t audioFrames = 0;    // frames / fps seconds of song, so sound ends with the picture
};

// Segments are cut where a segment's own frame times (its start plus i x 1000 / fps) are the
// capture's: at multiples of this many frames (fps / gcd(1000, fps)).
int alignedFrames(int fps);

// Rendering work of a 1280 x 720 "High" frame at show time t, in milliseconds of one segment
// process (two rasteriser threads): from a table per shot, so only its proportions matter.
double frameCost(int32_t t);

// First frame of each segment when the plan's frames are shared out among `count` processes,
// then plan.frames: cut on the aligned frame grid so that each segment holds about the same
// work by frameCost. Fewer segments when the range has too few aligned cuts; never an empty one.
std::vector<int> segmentFirstFrames(const VideoPlan& plan, int count);

// Song frame at show time t (ms): show time 0 is song frame 0, as playback starts in the show.
int64_t songFrameAt(int32_t t);

// False with a message when the file name or the size does not suit the codec.
bool planVideo(const RenderOptions& options, VideoPlan* plan, std::string* error);

// "comment=noctil-render from MS ms at N fps, particles from MS0 ms": what --join reads back to
// place a segment and to tell whether its particles continue the segments before it.
std::string captureComment(const VideoPlan& plan);

// ffmpeg arguments (argv[0] included) that encode raw RGB frames from standard input into a
// picture-only file.
std::vector<std::string> encodeArgs(const VideoPlan& plan, const std::string& videoPath);

// ffmpeg arguments that put the picture-only file and the raw float stereo sound together.
std::vector<std::string> muxArgs(const VideoPlan& plan, const std::string& videoPath,
                                 const std::string& audioPath, const std::string& outPath);
