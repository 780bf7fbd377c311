// --wav FILE: the soundtrack rendered on this thread (the same synthesis the show's render
// thread does), written as 32-bit float stereo WAV at 44100 Hz.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "synth/audio.h"
#include "tools/render/modes.h"
#include "tools/render/output_file.h"
#include "tools/render/progress.h"

static void put16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

static void songProgress(int32_t done, int32_t total, void* user) {
    auto* progress = static_cast<Progress*>(user);
    progress->setTotal(total);  // known once the song is built
    progress->step(done);
}

int renderWav(const RenderOptions& options) {
    uint32_t bufferFrames = songBufferFrames();
    float* buffer = static_cast<float*>(std::calloc(size_t(bufferFrames > 0 ? bufferFrames : 1) * 2, sizeof(float)));
    if (!buffer) {
        std::fprintf(stderr, "noctil-render: no memory for the song buffer\n");
        return 1;
    }
    // Show time 0 is song frame 0; an end time keeps only the frames before it.
    Progress progress("soundtrack", ProgressUnit::SongFrames);
    progress.begin(0);
    uint32_t frames = options.wavEnd >= 0
        ? renderSongPrefixInto(buffer, uint32_t((int64_t(options.wavEnd) * 44100 + 999) / 1000),
                               songProgress, &progress)
        : renderSongInto(buffer, songProgress, &progress);

    uint32_t dataBytes = frames * 8;
    unsigned char header[58];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 50 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 18);
    put16(header + 20, 3);       // IEEE float
    put16(header + 22, 2);       // channels
    put32(header + 24, 44100);
    put32(header + 28, 44100 * 8);
    put16(header + 32, 8);       // block alignment: one stereo frame
    put16(header + 34, 32);
    put16(header + 36, 0);       // no extra format bytes
    std::memcpy(header + 38, "fact", 4);
    put32(header + 42, 4);
    put32(header + 46, frames);
    std::memcpy(header + 50, "data", 4);
    put32(header + 54, dataBytes);

    // Under a temporary name until complete: a WAV cut short by a full disk would still carry
    // a header that claims the whole length.
    OutputFile out(options.wav);
    std::string error;
    const bool ok = out.open(&error) && out.write(header, sizeof header, &error) &&
                    out.write(buffer, size_t(frames) * 8, &error) && out.commit(&error);
    std::free(buffer);
    if (!ok) {
        std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
