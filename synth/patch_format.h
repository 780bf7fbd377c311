// The fixed formats of the patch words and the song data, shared by the engine and the asset
// compilers in tools/synth. Header only, no engine state.
#pragma once
#include <cstdint>

// ---- patch words ------------------------------------------------------------------------------

constexpr int kGraphWords = 2288;          // graph nodes live in words 0..2287
constexpr int kMonoConstBase = 2288;       // a 32-bit float at every second word
constexpr int kMonoConstCount = 135;
constexpr int kStereoConstBase = 2558;     // left float, right float at every fourth word
constexpr int kStereoConstCount = 52;
constexpr int kPatchSize = 2766;           // module table entries (graph plus constants)
constexpr int kPatternBase = 2767;         // arpeggio patterns, 33 words each
constexpr int kPatternWords = 33;
constexpr int kMaxPatterns = 32;           // the instrument's 5-bit pattern field
constexpr int kMaxInputs = 16;             // a module holds 16 input pointers

// Fixed layout the sequencer and the render thread rely on.
constexpr int kRootWord = 0;               // Multiply(channel mix, master level)
constexpr int kFirstStripWord = 3;         // channel strip of channel c at 3 * (c + 1)
constexpr int kFirstListWord = 51;         // 16 instrument lists, one Sum per channel
constexpr int kChannels = 16;

constexpr uint16_t kSharedFlag = 0x8000;
inline int nodeKind(uint16_t header) { return header & 0x7F; }
inline int nodeInputCount(uint16_t header) { return (header >> 8) & 0x7F; }
inline bool nodeShared(uint16_t header) { return (header & kSharedFlag) != 0; }

// Module kinds that have a module. Every other kind number is rejected by the patch compiler.
enum ModuleKind : int {
    KindMultiply = 0,
    KindChannelStrip = 1,
    KindSum = 2,
    KindInstrument = 3,
    KindVoiceOutput = 4,
    KindEnvelope = 5,
    KindLfo = 6,
    KindOscillator = 7,
    KindNoise = 8,
    KindBiquad = 9,
    KindPan = 13,
    KindMultiply15 = 15,
    KindAdd = 17,
    KindSubtract = 18,
    KindCrossfade = 20,
    KindSum21 = 21,
    KindEnvelopeFollower = 23,
    KindActivityGate = 27,
    KindController = 29,
    KindShaper = 30,
    KindDelay = 32,
    KindEcho = 33,
    KindDcBlocker = 34,
    KindRandomHold = 35,
    KindReverb = 36,
    KindEqualizer = 37,
    KindDynamics = 38,
    KindTriggerEdge = 39,
    KindTriggerSequencer = 40,
    KindOneShotSampler = 42,
    KindNegate = 45,
    KindSampleSelect = 52,
    KindSampleHold = 55,
    KindSampleWavetable = 56,
    KindFormantFilter = 57,
    KindConstant = 64,
    KindVoiceIncrement = 65,
    KindVoiceKey = 66,
    KindVoiceVelocity = 67,
    KindVoiceTrigger = 68,
    KindVoiceGate = 69,
};
constexpr int kKindTableSize = 71;

// Parameter words a node of each kind carries after its inputs.
inline int kindParamWords(int kind) {
    switch (kind) {
        case KindInstrument: return 2;
        case KindTriggerSequencer: return 17;  // the word, then 16 + 16 row bytes
        case KindEnvelope: case KindLfo: case KindOscillator: case KindBiquad: case KindController:
        case KindShaper: case KindDelay: case KindEcho: case KindOneShotSampler:
        case KindSampleSelect: case KindSampleHold: case KindSampleWavetable:
        case KindFormantFilter:
            return 1;
        default: return 0;
    }
}

// Kinds whose init or first evaluation allocates a state block (freed with the module).
inline bool kindHasStateBlock(int kind) {
    return kind == KindInstrument || kind == KindDelay || kind == KindEcho || kind == KindReverb ||
           kind == KindEqualizer || kind == KindSampleWavetable || kind == KindFormantFilter;
}

// Tempo-synced note lengths in beats, indexed by a 0..32 selector.
constexpr float kNoteLen[33] = {
    1.0f / 32, 1.0f / 24, 3.0f / 64, 1.0f / 16, 1.0f / 12, 3.0f / 32, 1.0f / 8, 1.0f / 6,
    3.0f / 16, 1.0f / 4, 1.0f / 3, 3.0f / 8, 1.0f / 2, 2.0f / 3, 3.0f / 4, 1.0f,
    4.0f / 3, 1.5f, 2.0f, 8.0f / 3, 3.0f, 4.0f, 6.0f, 1.5f,
    2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 3.0f, 5.0f, 7.0f};

// Instrument parameter (32 bits, low word first).
constexpr uint32_t kArpRestartBit = 0x80000000u;

// ---- song data --------------------------------------------------------------------------------

constexpr int kSongHeaderBytes = 16;       // tempo f32, total frames i32, frames per tick i32, L
constexpr uint32_t kSongEndMarker = 0xFFFFFFFFu;
constexpr int kFramesPerTick = 64;         // what the song compiler writes
constexpr int kMaxBlocks = 65536;          // sequencer cursor tables
constexpr int kEventNoteOn = 1;
constexpr int kEventController = 3;
constexpr int kEventNoteOff = 0;
constexpr int kQueueCapacity = 32;         // note-ons and note-offs per instrument per tick
constexpr int kDeferredCapacity = 65536;   // blocks freed per render block
constexpr int kSampleRate = 44100;

inline uint32_t blockHeader(int channel, int type, int controller, int count) {
    return (uint32_t(channel) << 28) | (uint32_t(type) << 24) | (uint32_t(controller) << 16) |
           uint32_t(count);
}
// Decoded size of a block with this header.
inline uint32_t blockBytes(uint32_t header) {
    uint32_t n = header & 0xFFFF;
    return ((header >> 24) & 15) == kEventNoteOn ? 4 + 5 * n : 4 + 4 * n;
}
