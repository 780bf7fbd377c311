// Building the synthesiser, the render loop and tearing everything down again.
#include <xmmintrin.h>

#include <cstring>

#include "core/memory.h"
#include "synth/assets.h"
#include "synth/synth.h"

// Turns the patch words into a graph of modules, renders the song through it as interleaved stereo
// floats and releases it again. A build fills the kind tables first, because module creation looks
// its functions up there, then makes the constants and lets the root node pull in what it reaches.
// Rendering goes tick by tick: due events are dispatched, a tick of frames is computed, and blocks
// given up by ended voices are freed. The state hangs off the global synth, so a build has to come
// before a render and destroySynth after the last one.
Synth synth;

static ProcessFn processTable[kKindTableSize];
static InitFn initTable[kKindTableSize];
static RunFn runTable[kKindTableSize];
static ControlFn controlTable[kKindTableSize];

static void processUnknown(SynthModule*) {}

// Defaults go in before the three register calls, so a kind none of them fills does nothing when
// processed and has null for the rest.
static void registerKinds() {
    for (int k = 0; k < kKindTableSize; ++k) {
        processTable[k] = processUnknown;
        initTable[k] = nullptr;
        runTable[k] = nullptr;
        controlTable[k] = nullptr;
    }
    registerGraphKinds(processTable, initTable, runTable);
    registerSourceKinds(processTable, initTable, runTable, controlTable);
    registerEffectKinds(processTable, initTable, runTable, controlTable);
}

ProcessFn kindProcess(int kind) { return kind < kKindTableSize ? processTable[kind] : processUnknown; }
InitFn kindInit(int kind) { return kind < kKindTableSize ? initTable[kind] : nullptr; }
RunFn kindRun(int kind) { return kind >= 0 && kind < kKindTableSize ? runTable[kind] : nullptr; }
ControlFn kindControl(int kind) { return kind >= 0 && kind < kKindTableSize ? controlTable[kind] : nullptr; }

// Low word first: the words 0x0000, 0x3F80 give the bits 0x3F800000, which is 1.0.
static float wordFloat(const uint16_t* words) {
    uint32_t bits = uint32_t(words[0]) | (uint32_t(words[1]) << 16);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

static SynthModule* createConstant(int w, Pair value) {
    SynthModule* m = static_cast<SynthModule*>(allocAligned(sizeof(SynthModule)));
    m->output = value;
    // Filled once here: a constant's process does nothing, so per-frame readers of output and
    // readers of whole runs both rely on these values.
    for (Pair& p : m->run) p = value;
    m->process = kindProcess(KindConstant);
    m->isShared = 1;
    m->nodeIndex = w;
    m->kind = KindConstant;
    m->params = synth.patch + w;
    synth.modules[w] = m;
    return m;
}

// Nothing the render thread may still use is ever freed in the show: the dummy voice and all
// tables are plain statics without destructors.
static VoiceSlot idleVoice;

void buildSynthFrom(const uint16_t* patch, const uint8_t* decodedSong, const uint8_t* bank,
                     uint32_t bankSize) {
    registerKinds();
    synth.noiseState[0] = 31337;
    synth.noiseState[1] = 1;
    // Voice fields evaluated outside a voice read this zeroed slot instead of following a null
    // pointer.
    synth.currentVoice = &idleVoice;
    synth.modules = static_cast<SynthModule**>(heapAllocateZeroed(kPatchSize, sizeof(SynthModule*)));
    synth.buildStamp = static_cast<uint32_t*>(heapAllocateZeroed(kPatchSize, sizeof(uint32_t)));
    synth.sampleClock = 1;
    synth.graphSize = kGraphWords;
    synth.patchSize = kPatchSize;
    synth.patch = patch;
    synth.song = decodedSong;
    // Constants come before the graph: their words are raw floats without a node header, and
    // buildNode finds them by their filled module slot.
    for (int j = 0; j < kMonoConstCount; ++j) {
        int w = kMonoConstBase + 2 * j;
        createConstant(w, pair(double(wordFloat(patch + w))));
    }
    for (int j = 0; j < kStereoConstCount; ++j) {
        int w = kStereoConstBase + 4 * j;
        createConstant(w, {double(wordFloat(patch + w)), double(wordFloat(patch + w + 2))});
    }
    buildNode(kRootWord, BuildShared);
    if (bank && bankSize > 0) scanSampleBank(bank, bankSize);
}

const uint8_t* shippedSong() {
    static bool decoded = false;  // the asset is decoded in place once per process
    if (!decoded) {
        decodeSong(songData);
        decoded = true;
    }
    return songData;
}

void buildSynth() {
    buildSynthFrom(patchWords, shippedSong(), nullptr, 0);
    loadSampleBank();
}

void destroySynth() {
    resetSchedule();
    if (synth.modules) {
        // Voices first: they are reachable only through their instruments.
        for (int w = 0; w < kGraphWords; ++w) {
            SynthModule* m = synth.modules[w];
            // An unshared slot may point at a voice copy already given up, so nodeShared is tested
            // before m is read.
            if (!m || !nodeShared(synth.patch[w]) || m->kind != KindInstrument) continue;
            InstrumentState* st = static_cast<InstrumentState*>(m->state);
            for (int s = 0; s < 64; ++s) {
                if (st->slots[s].instance) destroyInstance(st->slots[s].instance);
                st->slots[s].instance = nullptr;
            }
        }
        // destroyInstance merely queues blocks, and the memset of synth below would lose the
        // queue.
        freeDeferred();
        for (int w = 0; w < kPatchSize; ++w) {
            SynthModule* m = synth.modules[w];
            if (!m || (w < kGraphWords && !nodeShared(synth.patch[w]))) continue;
            if (m->state) freeAligned(m->state);
            freeAligned(m);
        }
        heapFree(synth.modules);
        heapFree(synth.buildStamp);
    }
    for (int k = 0; k < 512; ++k) {
        if (sampleBank.sampleData[k]) freeAligned(sampleBank.sampleData[k]);
    }
    std::memset(&sampleBank, 0, sizeof sampleBank);
    std::memset(&synth, 0, sizeof synth);
    std::memset(&idleVoice, 0, sizeof idleVoice);
}

uint32_t enterRenderCsr() {
    uint32_t saved = _mm_getcsr();
    _mm_setcsr(kRenderCsr);
    return saved;
}

// Clears the six sticky exception flags: 0x1FA1 goes back as 0x1F80.
void leaveRenderCsr(uint32_t saved) { _mm_setcsr(saved & ~0x3Fu); }

Pair renderSynthFrame() {
    SynthModule* root = synth.modules[kRootWord];
    evaluate(root);
    ++synth.sampleClock;
    return root->output;
}

void renderSong(float* buffer) { renderSongFrames(buffer, -1); }

void renderSongFrames(float* buffer, int32_t limitFrames, SongProgress progress, void* user) {
    uint32_t saved = enterRenderCsr();
    float tempo;
    std::memcpy(&tempo, synth.song, 4);
    synth.tempoPair = pair(double(tempo));
    int32_t total = songTotalFrames(synth.song);
    if (limitFrames >= 0 && limitFrames < total) total = limitFrames;
    std::memcpy(&synth.framesPerTick, synth.song + 8, 4);
    resetSequencer();
    SynthModule* root = synth.modules[kRootWord];
    float* out = buffer;
    // Ticks are rendered whole, so the buffer needs room past total: with total 1000 and 300
    // frames a tick, four ticks write 1200 frames.
    for (int32_t pos = 0; pos < total;) {
        dispatchDueEvents(pos);
        int32_t n = synth.framesPerTick;
        // Without this stop a tick length of zero would keep pos in place for good.
        if (n <= 0) break;
        pos += n;
        if (synth.engine == EngineReference) {
            for (int32_t i = 0; i < n; ++i) {
                evaluate(root);
                out[2 * i] = float(root->output.l);
                out[2 * i + 1] = float(root->output.r);
                ++synth.sampleClock;
            }
        } else {
            renderTickScheduled(out, n);
        }
        out += 2 * n;
        freeDeferred();
        if (progress) {
            // The callback runs under the caller's floating-point settings, then rendering gets
            // its own back.
            const uint32_t inside = _mm_getcsr();
            _mm_setcsr(saved);
            progress(pos < total ? pos : total, total, user);
            _mm_setcsr(inside);
        }
    }
    leaveRenderCsr(saved);
}
