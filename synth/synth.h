// The synthesiser engine: stereo pairs, the module record and its evaluation protocol, the
// patch graph, the sequencer and the sample bank. Everything here belongs to the render thread
// once startAudio has run; the build runs on the main thread before that.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "synth/audio.h"  // SongProgress
#include "synth/patch_format.h"

// ---- stereo pairs -----------------------------------------------------------------------------

struct alignas(16) Pair {
    double l, r;
};
inline Pair pair(double v) { return {v, v}; }
inline Pair operator+(Pair a, Pair b) { return {a.l + b.l, a.r + b.r}; }
inline Pair operator-(Pair a, Pair b) { return {a.l - b.l, a.r - b.r}; }
inline Pair operator*(Pair a, Pair b) { return {a.l * b.l, a.r * b.r}; }
inline Pair operator/(Pair a, Pair b) { return {a.l / b.l, a.r / b.r}; }
inline Pair operator-(Pair a) { return {-a.l, -a.r}; }
inline Pair& operator+=(Pair& a, Pair b) { a = a + b; return a; }
inline Pair& operator*=(Pair& a, Pair b) { a = a * b; return a; }
inline bool anyNonZero(Pair p) { return p.l != 0.0 || p.r != 0.0; }

// ---- math ---------------------------------------------------------------------------------------

// The modules reduce angles with these doubles (core's kPi is a float).
constexpr double kPiD = 3.1415926535846666;
constexpr double kTwoPiD = 6.283185307169333;
constexpr double kTop = 0.997650146484375;  // cutoff, feedback and shaper ceiling

double floorLarge(double x);
// Floor by truncation: exact, and the same in both builds.
inline double floorD(double x) {
    if (x > -2.0e9 && x < 2.0e9) {
        double t = double(int32_t(x));
        return t > x ? t - 1.0 : t;
    }
    return floorLarge(x);
}
inline double pow2(double x) {
    // Far outside the exponent range the result is 0 or huge either way; keeps the cast defined.
    if (x < -1100.0) x = -1100.0;
    if (x > 1100.0) x = 1100.0;
    int32_t n = int32_t(x);  // toward zero
    double f = x - double(n);
    double p = ((((((0.00015465324084118492 * f + 0.001339529154378738) * f +
                    0.009618039911742926) * f + 0.05550340654008323) * f +
                  0.24022651101404335) * f + 0.693147200072417) * f + 0.9999999999708962);
    int32_t e = n + 1023;
    if (e < 0) e = 0;
    if (e > 2046) e = 2046;
    uint64_t bits = uint64_t(e) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}
inline double log2Fast(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int32_t e = int32_t((bits >> 52) & 0x7FF) - 1023;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);
    double t = (m - 1.0) / (m + 1.0);
    double u = t * t;
    return t * ((((0.41098153827988426 * u + 0.4021554831706453) * u + 0.5775501462703687) * u +
                 0.9617878060016665) * u + 2.8853901278343983) + double(e);
}
inline double fastSin(double x) {
    x = x - kTwoPiD * floorD(x / kTwoPiD);
    if (x > kPiD) x -= kTwoPiD;
    double ax = x < 0.0 ? -x : x;
    double y = 1.273239544723765 * x - 0.40528473456652137 * x * ax;
    double ay = y < 0.0 ? -y : y;
    return y + 0.225 * (y * ay - y);
}
inline double fastCos(double x) { return fastSin(x + kPiD * 0.5); }
Pair pow2(Pair x);
Pair noise2();  // advances the global two-lane generator
// Coefficient of the followers: reaches 1 % after T * 5644.8 frames.
double timeCoefficient(double t);

// ---- modules ------------------------------------------------------------------------------------

struct SynthModule;
struct VoiceSlot;
using ProcessFn = void (*)(SynthModule*);
using InitFn = void (*)(SynthModule*);
// Evaluates a module over the first n frames of a run (frames between two control frames):
// inputs from their modules' run buffers, outputs into its own (see schedule.cpp).
using RunFn = void (*)(SynthModule*, int n);
// A kind's control part: what it recomputes on control frames, before the frame itself.
using ControlFn = void (*)(SynthModule*);
constexpr int kRunFrames = 16;
constexpr int kControlKeyPairs = 11;  // the equaliser's ten band inputs and one more

struct SubOscillator {
    Pair phase, lastPhase, heldValue, targetValue;
};

// Per-kind state, at most 32 stereo pairs.
struct OscillatorState { Pair linearInc, keyInc, initialised; SubOscillator sub[7]; };
struct LfoState { Pair rate, initialised; SubOscillator sub; };
struct EnvelopeState {
    int32_t stage[2];
    double level[2], step[2], multiplier[2], decayProduct[2];
    Pair gain;
};
struct NoiseState { Pair p1, p2, p3; };
struct BiquadState { Pair b0, b1, b2, a1, a2; Pair z1[12], z2[12]; };
struct PanState { Pair gains; };
struct FollowerState { Pair attack, release; };
struct DynamicsState { Pair envelope, attack, release, ratio, threshold; };
struct ShaperState { Pair gain, k, s, norm; };
struct DelayState {
    int32_t write, read[2];
    Pair a, prevRead, prevOut, lp, feedback, damping, wet;
};
struct ReverbState { int32_t pos[12][2]; Pair damp[8]; Pair dc, prevAcc; };
struct EqualizerState { Pair gain[10]; };
struct SampleHoldState { Pair phase, held, previous, rate; };
struct DcBlockerState { Pair previousIn; };
struct SampleSelectState { Pair length; const Pair* data; };
struct OneShotState { Pair position, start, length, ratio; const Pair* data; };
struct WavetableState { int32_t frameLength, framesBuilt, tableLength; Pair phase, ratio; };
struct TriggerSequencerState { Pair stepBit, row, phase; };
struct TriggerEdgeState { Pair armed; };
struct ChannelStripState { Pair wake, follower; };
struct InstrumentFields {
    int32_t offQueue[kQueueCapacity];
    int32_t offCount;
    int32_t onQueue[kQueueCapacity];
    int32_t onCount;
    Pair pitchFactor, stepCountdown, gateCountdown;
    int32_t stepIndex;
};

struct SynthModule {
    Pair output;
    ProcessFn process;
    uint32_t lastTick;  // sampleClock of the last evaluation
    InitFn init;
    void* state;        // state block, owned by the module
    const uint16_t* params;
    int32_t inputCount;
    int32_t isShared;
    int32_t nodeIndex;
    Pair activity;
    union {
        Pair raw[32];
        OscillatorState osc;
        LfoState lfo;
        EnvelopeState env;
        NoiseState noise;
        BiquadState biquad;
        PanState pan;
        FollowerState follower;
        DynamicsState dynamics;
        ShaperState shaper;
        DelayState delay;
        ReverbState reverb;
        EqualizerState eq;
        SampleHoldState sampleHold;
        DcBlockerState dc;
        SampleSelectState select;
        OneShotState oneShot;
        WavetableState wavetable;
        TriggerSequencerState trigSeq;
        TriggerEdgeState edge;
        ChannelStripState strip;
        InstrumentFields inst;
    } u;
    SynthModule* inputs[kMaxInputs];
    int32_t kind;
    // The scheduled engine: this module's output (and, for the kinds whose activity changes
    // from frame to frame, its activity, or the noise pairs drawn for it) on each frame of a run.
    Pair run[kRunFrames];
    union {
        Pair runActivity[kRunFrames];
        Pair runDraw[kRunFrames];
    };
    uint32_t runVisit;  // marks of the schedule's walks
    int32_t runOrder;   // position in the shared schedule, -1 when not in it
    // What the control part read at its last control frame in a run (schedule.cpp); 0 in
    // controlKnown when the state may hold anything else.
    int32_t controlKnown;
    Pair controlKey[kControlKeyPairs];
};

struct VoiceSlot {
    int32_t note;           // -1 once released
    SynthModule* instance;  // root of the voice's graph copy; null = free slot
    uint32_t startStamp;
    Pair baseIncrement, key, increment, keyTransposed, velocity, trigger, gate;
};

struct InstrumentState {
    int32_t activeCount, notesChanged, heldCount, lowestHeld, highestHeld;
    int32_t arpNote, arpOctave, patternLoopStart;
    const uint16_t* patternSteps;
    uint32_t held[128];  // noteSerial of the note-on, 0 = not held
    int32_t activeList[64];
    VoiceSlot slots[64];
};

// Instrument pieces the schedule shares with the protocol's Instrument (graph.cpp).
uint32_t instrumentParam(const SynthModule* m);
// Releases the voice at activeList[j] and moves the last listed voice into its place.
void retireVoice(InstrumentState* st, int j);
// How many of the next n frames' arpeggiator steps neither fire a step nor end a gate.
int arpeggioQuietFrames(const SynthModule* m, int n);
// The arpeggiator's bookkeeping of n quiet frames.
void instrumentRunHead(SynthModule* m, int n);

// ---- global engine state ------------------------------------------------------------------------

struct SampleBank {
    uint32_t sampleLength[512];  // pairs in the table
    Pair* sampleData[512];
};

struct Synth {
    const uint16_t* patch;       // PatchWords
    const uint8_t* song;         // decoded song: header then block list
    int32_t graphSize, patchSize;
    SynthModule** modules;       // per word offset
    uint32_t* buildStamp;        // per word offset
    uint32_t voiceGeneration;
    VoiceSlot* currentVoice;
    uint32_t sampleClock;
    Pair tempoPair;
    int32_t framesPerTick;
    uint32_t noiseState[2];
    void* deferred[kDeferredCapacity];
    int32_t deferredCount;
    uint32_t deferredDropped;    // blocks kept alive because the list was full
    // sequencer
    const uint8_t* songCursor;
    int32_t eventCursor[kMaxBlocks];
    uint32_t nextEventFrame[kMaxBlocks];
    int32_t noteControllerState[16][16];
    Pair controllerTable[16 * 128];
    uint32_t noteSerial;
    // Reference: every frame pulled lazily from the root, as the evaluation protocol reads.
    // Scheduled (the default): the same evaluation in flat lists, run by run (schedule.cpp).
    int32_t engine;
    uint64_t scheduledFrames;  // frames the scheduled engine evaluated in runs
};
enum SynthEngine { EngineScheduled = 0, EngineReference = 1 };

extern Synth synth;
extern SampleBank sampleBank;

inline bool isControlFrame() { return (synth.sampleClock & 15) == 1; }

// ---- build and graph ----------------------------------------------------------------------------

enum BuildMode { BuildShared, BuildVoice };

void* allocAligned(size_t size);
void freeAligned(void* block);
SynthModule* buildNode(int w, BuildMode mode);
// Hands a voice graph's modules and state blocks to the deferred frees (shared modules stay).
void destroyInstance(SynthModule* m);
void freeDeferred();

// Undoes the running byte sum of a coded song in place (header untouched).
void decodeSong(uint8_t* song);
// The whole build of startAudio, from given patch words, a decoded song and raw sound-bank bytes
// (null for none). The shipped program calls buildSynth().
void buildSynthFrom(const uint16_t* patch, const uint8_t* decodedSong, const uint8_t* bank,
                     uint32_t bankSize);
void buildSynth();
// The shipped song, decoded (in place, on the first call).
const uint8_t* shippedSong();
void loadSampleBank();
void scanSampleBank(const uint8_t* bytes, uint32_t size);
// Frees every module, state block and sample table and clears all state, so that tests and
// offline renders can build again. Never called while a render thread may run.
void destroySynth();

// Evaluates the root for one frame and advances sampleClock.
Pair renderSynthFrame();
// One tick of `n` frames with the scheduled engine into `out` (interleaved floats): runs of the
// frames from one control frame to the next from flat lists where nothing in a run can change
// the evaluation order, frame by frame by the protocol otherwise (control frames with notes
// queued, and a tick's first frame that is no control frame).
void renderTickScheduled(float* out, int32_t n);
// Forgets the schedule's lists (destroySynth).
void resetSchedule();
// The render thread's body: the whole song into `buffer` (room for songBufferFramesOf(song)).
void renderSong(float* buffer);
// The same from the song's first frame, stopping after the tick that reaches limitFrames (or at
// the song's end); `progress` as for renderSongInto.
void renderSongFrames(float* buffer, int32_t limitFrames, SongProgress progress = nullptr,
                      void* user = nullptr);
int32_t songTotalFrames(const uint8_t* song);
uint32_t songBufferFramesOf(const uint8_t* song);

// Control register of the render thread: flush-to-zero, denormals-are-zero, toward zero.
constexpr uint32_t kRenderCsr = 0xFFC0;
uint32_t enterRenderCsr();           // returns the saved register
void leaveRenderCsr(uint32_t saved); // restores it with the exception flags cleared

// ---- sequencer ----------------------------------------------------------------------------------

void resetSequencer();
void dispatchDueEvents(int32_t pos);
void noteEvent(int channel, int velocity, int note, bool on);
void controllerEvent(int channel, int value, int controller);

// ---- kind tables ----------------------------------------------------------------------------------

ProcessFn kindProcess(int kind);
InitFn kindInit(int kind);
RunFn kindRun(int kind);  // null: the kind is evaluated frame by frame
ControlFn kindControl(int kind);  // null: none
// Kinds whose activity can change between two control frames (read per frame by ActivityGate).
inline bool activityPerFrame(int kind) {
    return kind == KindEnvelope || kind == KindOscillator || kind == KindLfo ||
           kind == KindTriggerSequencer || kind == KindVoiceOutput;
}

// Module helpers used by the kind implementations.
inline bool beginEvaluation(SynthModule* m) {
    if (m->lastTick == synth.sampleClock) return false;
    m->lastTick = synth.sampleClock;
    return true;
}
inline void evaluate(SynthModule* m) { m->process(m); }
inline void evaluateInputs(SynthModule* m) {
    for (int i = 0; i < m->inputCount; ++i)
        if (m->inputs[i]->kind != KindConstant) evaluate(m->inputs[i]);  // constants do nothing
}
inline const Pair& in(const SynthModule* m, int i) { return m->inputs[i]->output; }
inline uint16_t param(const SynthModule* m, int i = 0) { return m->params[i]; }

// The inputs of one frame, for the kinds' frame functions: LiveIn reads the inputs' current
// outputs (the protocol's frame), RunIn frame f of their run buffers (a run).
struct LiveIn {
    const SynthModule* m;
    const Pair& operator()(int i) const { return m->inputs[i]->output; }
    const Pair& activity(int i) const { return m->inputs[i]->activity; }
    Pair draw() const { return noise2(); }
};
struct RunIn {
    const SynthModule* m;
    int f;
    const Pair& operator()(int i) const { return m->inputs[i]->run[f]; }
    const Pair& activity(int i) const {
        const SynthModule* a = m->inputs[i];
        return activityPerFrame(a->kind) ? a->runActivity[f] : a->activity;
    }
    Pair draw() const { return m->runDraw[f]; }
};
// The protocol for a kind's frame function: lazy test, inputs in order, then the frame.
template <void (*Frame)(SynthModule*, LiveIn)>
void processLazy(SynthModule* m) {
    if (!beginEvaluation(m)) return;
    evaluateInputs(m);
    Frame(m, LiveIn{m});
}
// The same for kinds with a control part, which runs first on control frames.
template <void (*Control)(SynthModule*), void (*Frame)(SynthModule*, LiveIn)>
void processControlled(SynthModule* m) {
    if (!beginEvaluation(m)) return;
    evaluateInputs(m);
    if (isControlFrame()) {
        m->controlKnown = 0;
        Control(m);
    }
    Frame(m, LiveIn{m});
}
// A run kernel from a kind's frame function.
template <void (*Frame)(SynthModule*, RunIn)>
void runFrames(SynthModule* m, int n) {
    for (int f = 0; f < n; ++f) {
        Frame(m, RunIn{m, f});
        m->run[f] = m->output;
    }
}
template <void (*Frame)(SynthModule*, RunIn)>
void runFramesWithActivity(SynthModule* m, int n) {
    for (int f = 0; f < n; ++f) {
        Frame(m, RunIn{m, f});
        m->run[f] = m->output;
        m->runActivity[f] = m->activity;
    }
}

// Registration of the kinds, one per source file.
void registerGraphKinds(ProcessFn* process, InitFn* init, RunFn* run);
void registerSourceKinds(ProcessFn* process, InitFn* init, RunFn* run, ControlFn* control);
void registerEffectKinds(ProcessFn* process, InitFn* init, RunFn* run, ControlFn* control);
