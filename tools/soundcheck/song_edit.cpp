/*
 * Rewrites a decoded song into a new byte vector: the header, then the hush events, then each
 * source block filtered and moved in time, then the end marker. The walk in editSong relies on
 * blockBytes to step over the source, while duration and length are patched into the copied header
 * once the blocks are written.
 */
#include "tools/soundcheck/song_edit.h"

#include <algorithm>
#include <cstring>

#include "synth/patch_format.h"
#include "synth/synth.h"

namespace {

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

}  // namespace

std::vector<uint8_t> editSong(const uint8_t* song, const SongEdit& edit) {
    std::vector<uint8_t> out(song, song + kSongHeaderBytes);
    for (int c = 0; c < 16; ++c)
        if (edit.hush[c]) {
            put32(out, uint32_t(c) << 28 | uint32_t(kEventController) << 24 | 9u << 16 | 1u);
            for (uint8_t b : {0, 0, 0, 127}) out.push_back(b);  // tick 0, value 127
        }
    const uint8_t* p = song + kSongHeaderBytes;
    for (uint32_t h = read32(p); h != kSongEndMarker; h = read32(p)) {
        int channel = int(h >> 28), type = int((h >> 24) & 15);
        bool drop = type != kEventController && !edit.keep[channel];
        uint32_t n = h & 0xFFFF;
        const uint8_t* b = p + 4;
        // A block stores its events by plane: n low tick bytes, n middle ones, n high ones, then
        // the data bytes.
        auto tickOf = [&](uint32_t i) { return b[i] | uint32_t(b[n + i]) << 8 | uint32_t(b[2 * n + i]) << 16; };
        std::vector<uint32_t> kept;
        for (uint32_t i = 0; i < n && !drop; ++i) {
            bool later = tickOf(i) >= edit.fromTick;
            // Relies on rising ticks within a block. With fromTick 1000, controller ticks 200, 900
            // and 1500 leave 900, moved to 0, and 1500, moved to 500.
            bool lastControl = type == kEventController && (i + 1 == n || tickOf(i + 1) >= edit.fromTick);
            if (later || lastControl) kept.push_back(i);
        }
        put32(out, (h & 0xFFFF0000u) | uint32_t(kept.size()));
        for (int plane = 0; plane < (type == kEventNoteOn ? 5 : 4); ++plane)
            for (uint32_t i : kept) {
                uint32_t tick = tickOf(i) >= edit.fromTick ? tickOf(i) - edit.fromTick : 0;
                out.push_back(plane < 3 ? uint8_t(tick >> (8 * plane)) : b[plane * n + i]);
            }
        p += blockBytes(h);
    }
    // Taken before the end marker is added, so the length leaves it out.
    uint32_t length = uint32_t(out.size() - kSongHeaderBytes);
    std::memcpy(&out[12], &length, 4);
    int32_t total = songTotalFrames(song) - int32_t(edit.fromTick * kFramesPerTick);
    if (edit.frames > 0) total = std::min(total, edit.frames);
    std::memcpy(&out[4], &total, 4);
    put32(out, kSongEndMarker);
    return out;
}
