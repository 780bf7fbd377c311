// Song decoding and the sequencer: due events become note and controller messages for the
// instruments of the patch.
#include <cstring>

#include "synth/synth.h"

// p may lie on any byte offset, which memcpy allows where a cast pointer would not.
static uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Each body byte is stored as its difference from the one before, so a running sum modulo 256
// restores it: 5, 3, 255 become 5, 8, 7. It works in place, so a second call on the same song
// would garble it.
void decodeSong(uint8_t* song) {
    uint32_t length = read32(song + 12);
    uint8_t previous = 0;
    for (uint32_t i = 0; i < length; ++i) {
        previous = uint8_t(song[kSongHeaderBytes + i] + previous);
        song[kSongHeaderBytes + i] = previous;
    }
}

int32_t songTotalFrames(const uint8_t* song) {
    int32_t total;
    std::memcpy(&total, song + 4, 4);
    return total;
}

// Rounds the length up to whole ticks: 1000 frames at 300 per tick give 1200. A total or tick of
// zero or less gives 0.
uint32_t songBufferFramesOf(const uint8_t* song) {
    int32_t total = songTotalFrames(song), tick;
    std::memcpy(&tick, song + 8, 4);
    if (total <= 0 || tick <= 0) return 0;
    return (uint32_t(total) + uint32_t(tick) - 1) / uint32_t(tick) * uint32_t(tick);
}

void resetSequencer() {
    for (int t = 0; t < kMaxBlocks; ++t) {
        synth.eventCursor[t] = 0;
        // This value marks a time not worked out yet; dispatchDueEvents then fills it in from the
        // event under the cursor.
        synth.nextEventFrame[t] = 0xFFFFFFFFu;
    }
}

static uint32_t eventTime(const uint8_t* body, uint32_t n, int32_t i) {
    // Times are split into three planes of n bytes, lowest first: bytes 0x10, 0x02 and 0 for event
    // i give tick 528 from the song's start.
    return uint32_t(body[i]) | (uint32_t(body[n + i]) << 8) | (uint32_t(body[2 * n + i]) << 16);
}

void dispatchDueEvents(int32_t pos) {
    synth.songCursor = synth.song + kSongHeaderBytes;
    const uint32_t tick = uint32_t(synth.framesPerTick);
    for (int t = 0; t < kMaxBlocks; ++t) {
        uint32_t header = read32(synth.songCursor);
        if (header == kSongEndMarker) break;
        uint32_t n = header & 0xFFFF;
        int type = (header >> 24) & 15;
        int channel = header >> 28;
        const uint8_t* body = synth.songCursor + 4;
        if (synth.eventCursor[t] < int32_t(n)) {
            if (synth.nextEventFrame[t] == 0xFFFFFFFFu)
                synth.nextEventFrame[t] = eventTime(body, n, synth.eventCursor[t]) * tick;
            while (synth.nextEventFrame[t] <= uint32_t(pos)) {
                int32_t i = synth.eventCursor[t];
                int data = body[3 * n + i];
                if (type == kEventController) {
                    controllerEvent(channel, data, (header >> 16) & 0xFF);
                } else if (type == kEventNoteOn) {
                    noteEvent(channel, body[4 * n + i], data, true);
                } else {
                    noteEvent(channel, 0, data, false);
                }
                if (++synth.eventCursor[t] >= int32_t(n)) break;
                synth.nextEventFrame[t] = eventTime(body, n, synth.eventCursor[t]) * tick;
            }
        }
        synth.songCursor += blockBytes(header);
    }
}

void noteEvent(int channel, int velocity, int note, bool on) {
    SynthModule* strip = synth.modules[kFirstStripWord * (channel + 1)];
    if (strip) {
        strip->u.strip.wake = pair(1.0);
        strip->u.strip.follower = pair(0.125);
    }
    int w = kFirstListWord;
    // The channels' lists lie one after another, each one word plus one per input, so a channel is
    // reached by walking those before it.
    for (int c = 0; c < channel; ++c) w += 1 + nodeInputCount(synth.patch[w]);
    SynthModule* list = synth.modules[w];
    if (!list || note < 0 || note > 127) return;
    // The search runs from the last input down and ends at the first instrument whose key range
    // holds the note, so overlapping ranges do not layer.
    for (int i = list->inputCount - 1; i >= 0; --i) {
        SynthModule* inst = list->inputs[i];
        if (inst->kind != KindInstrument) continue;
        uint32_t P = uint32_t(inst->params[0]) | (uint32_t(inst->params[1]) << 16);
        if (note < int(P & 0xFF) || note > int((P >> 8) & 0xFF)) continue;
        InstrumentState* st = static_cast<InstrumentState*>(inst->state);
        InstrumentFields& f = inst->u.inst;
        bool arpeggiator = ((P >> 16) & 15) != 0;
        st->notesChanged = 1;
        if (on) {
            // The rising serial keeps the order in which keys went down; 0 means not held. It is
            // set even when the queue is full.
            st->held[note] = ++synth.noteSerial;
            if (arpeggiator) {
                if (P & kArpRestartBit) st->arpNote = -1;
            } else if (f.onCount < kQueueCapacity) {
                f.onQueue[f.onCount++] = velocity * 256 + note;
            }
        } else {
            st->held[note] = 0;
            if (!arpeggiator && f.offCount < kQueueCapacity) f.offQueue[f.offCount++] = note;
        }
        return;
    }
}

void controllerEvent(int channel, int value, int controller) {
    int b = value;
    // Controller 0 is signed: a value of 192 becomes 64 and is stored as 0.5.
    if (controller == 0) b -= 128;
    if (controller >= 112) {
        int& s = synth.noteControllerState[channel][controller - 112];
        // The old note ends before the new one starts on the same key; controller 112 plays note
        // 60.
        if (s != 0) noteEvent(channel, b, controller - 52, false);
        if (b != 0) noteEvent(channel, b, controller - 52, true);
        s = b;
    }
    synth.controllerTable[channel * 128 + (controller & 127)] = pair(b / 128.0);
}
