// noctil-render: parsed options and the modes the option parser dispatches to. Each mode lives
// in its own file (frames.cpp, wav_mode.cpp, mesh_preview.cpp, texture_preview.cpp, ...).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/command_line.h"

constexpr int kMaxSegments = 64;

// --size, --window and --quality come from the parser shared with the show.
struct RenderOptions : CommonOptions {
    std::vector<int32_t> at;                     // --at MS[,MS...]
    bool haveRange = false;                      // --from/--to given
    int32_t from = 0, to = 0;                    // --from MS --to MS (inclusive)
    int fps = 60;                                // --fps
    int32_t sequenceFrom = -1;                   // --sequence-from MS (-1: --from)
    std::string out = "frame_%d.png";            // --out PATTERN (%d show time, %n index)
    std::string video;                           // --video FILE
    std::string codec;                           // --codec h264 | ffv1 (empty: h264)
    std::string wav;                             // --wav FILE
    int32_t wavEnd = -1;                         // --wav-end MS (-1: the whole song)
    int mesh = -1;                               // --mesh N (0-38)
    int texture = -1;                            // --texture K (0-15)
    int segments = 0;                            // --segments N (0: chosen for the machine)
    std::vector<std::string> join;               // --join A B ...
    bool contentHash = false;                    // --content-hash
    int contentHashQuality = -1;                 // its --quality when given (-1: all three)
    bool quiet = false;                          // --quiet: no progress lines
};

// Output name for one frame: %d becomes the show time in ms, %n the index, each with an
// optional printf width and zero flag (%06d, %04n); %% is a percent sign.
std::string expandPattern(const std::string& pattern, int32_t timeMs, int index);
// The pattern has a %d (kind 'd') or %n (kind 'n') field, with or without a width.
bool patternHasField(const std::string& pattern, char kind);
// False, with a message, for a field wider than 32 characters.
bool checkOutputPattern(const std::string& pattern, std::string* error);

// Output name of output `output` of a texture recipe with `outputs` outputs (--texture).
std::string textureOutputPath(const std::string& pattern, int32_t output, int32_t outputs);

// For the whole run: a fatal error (no box headless: its message on standard error is it) or
// an interrupt removes the outputs not yet complete.
void guardRenderProcess();

// Before any work: every output can be written and the memory the size needs is there. 0 when
// so; otherwise 1, with the reason on standard error.
int checkBeforeRendering(const RenderOptions& options);

// Each returns the process exit code; errors print a clear message to standard error.
int renderFrames(const RenderOptions& options);
int renderWav(const RenderOptions& options);
int renderMeshPreview(const RenderOptions& options);
int renderTexturePreview(const RenderOptions& options);
int renderVideo(const RenderOptions& options);  // with --segments in several processes
int joinVideos(const RenderOptions& options);
// Bytes one noctil-render process needs at its peak for these options (0 without a window).
uint64_t peakMemoryOf(const RenderOptions& options);
int printContentHashes(const RenderOptions& options);
