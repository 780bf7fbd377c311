// Edits of a decoded song for measurements and tests: an excerpt from a later tick, channels left
// out, melody channels hushed (controller 9 at the start: show.patch silences the channel's sound
// but keeps its notes, which still make the pad and the arp give way).
#pragma once
#include <cstdint>
#include <vector>

struct SongEdit {
    bool keep[16] = {true, true, true, true, true, true, true, true,
                     true, true, true, true, true, true, true, true};  // channels whose notes play
    bool hush[16] = {};
    uint32_t fromTick = 0;  // engine tick that becomes the start
    int32_t frames = 0;     // length from there (0: to the song's end)
};

// A decoded song: events before fromTick are dropped, except each controller's last value,
// which is sent at the new start; later events move to the front.
std::vector<uint8_t> editSong(const uint8_t* decoded, const SongEdit& edit);
