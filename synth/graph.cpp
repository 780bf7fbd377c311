// Patch graph: building shared modules and voice copies, releasing them, and the mixing kinds
// (arithmetic, channel strip, voice fields, controller) and the polyphonic Instrument.
#include <cstring>

#include "core/memory.h"
#include "synth/lanes.h"
#include "synth/synth.h"

// ---- allocation -----------------------------------------------------------------------------------

void* allocAligned(size_t size) {
    // The 16 extra bytes leave room for the shift and the marker. The heap has to return multiples
    // of 8: with 64-bit pointers, base 0x1008 gives p 0x1018, moved back to 0x1010 with the marker
    // at 0x1008. Base 0x1000 gives 0x1010 directly, and the word before it stays zero because the
    // memory is zeroed.
    uint8_t* base = static_cast<uint8_t*>(heapAllocateZeroed(size + 16, 1));
    uintptr_t p = reinterpret_cast<uintptr_t>(base) + 16;
    if (p % 16 != 0) {
        // The marker: the word before the block holds the block's own address.
        p -= 8;
        std::memcpy(reinterpret_cast<void*>(p - sizeof(uintptr_t)), &p, sizeof p);
    }
    return reinterpret_cast<void*>(p);
}

void freeAligned(void* block) {
    // Takes blocks from allocAligned, not null. The word before the block equals its own address
    // just when the block was moved back, so it tells which distance leads to the heap's pointer.
    uintptr_t p = reinterpret_cast<uintptr_t>(block);
    uintptr_t marker;
    std::memcpy(&marker, reinterpret_cast<void*>(p - sizeof(uintptr_t)), sizeof marker);
    heapFree(reinterpret_cast<void*>(marker == p ? p - 8 : p - 16));
}

static void deferFree(void* block) {
    // Queued blocks stay readable until freeDeferred, which the song loop calls after each tick,
    // so a voice can be given up in the middle of one.
    if (synth.deferredCount < kDeferredCapacity) {
        synth.deferred[synth.deferredCount++] = block;
    } else {
        ++synth.deferredDropped;  // kept alive: freeing it now could free what this block still reads
    }
}

void freeDeferred() {
    for (int32_t i = 0; i < synth.deferredCount; ++i) freeAligned(synth.deferred[i]);
    synth.deferredCount = 0;
}

// ---- building -------------------------------------------------------------------------------------

// Stands in for an input that is not built (an Instrument's template slot in shared mode).
static void processNothing(SynthModule*) {}
static SynthModule noneModule = [] {
    SynthModule m{};
    m.process = processNothing;
    // Marked shared so that destroyInstance stops here and does not queue static memory for
    // freeing.
    m.isShared = 1;
    m.kind = KindConstant;
    return m;
}();

static SynthModule* createModule(int w, BuildMode mode) {
    uint16_t header = synth.patch[w];
    SynthModule* m = static_cast<SynthModule*>(allocAligned(sizeof(SynthModule)));
    // Stored before the inputs are built, so a cycle in the patch finds this module instead of
    // building it again. In voice mode it replaces the previous voice's copy.
    synth.modules[w] = m;
    m->isShared = mode == BuildShared ? 1 : 0;
    m->inputCount = nodeInputCount(header);
    m->nodeIndex = w;
    m->kind = nodeKind(header);
    m->process = kindProcess(m->kind);
    m->init = kindInit(m->kind);
    // Parameters follow the header and the input indices: a node at word 100 with 3 inputs has its
    // first parameter at word 104.
    m->params = synth.patch + w + 1 + m->inputCount;
    if (m->init) m->init(m);
    return m;
}

// Shared mode builds each shared node once and returns null for an unshared one, which the parent
// replaces with noneModule. Voice mode makes a fresh copy of the unshared nodes for the current
// voiceGeneration and links them to the shared modules that already exist.
SynthModule* buildNode(int w, BuildMode mode) {
    if (mode == BuildShared) {
        // Tested before the header is read, because the word of a constant is float data and not a
        // header.
        if (synth.modules[w]) return synth.modules[w];
        uint16_t header = synth.patch[w];
        if (!nodeShared(header)) return nullptr;
        SynthModule* m = createModule(w, mode);
        for (int i = 0; i < m->inputCount; ++i) {
            SynthModule* input = buildNode(synth.patch[w + 1 + i], mode);
            m->inputs[i] = input ? input : &noneModule;
        }
        return m;
    }
    // Indices from graphSize on are constants. A stamp equal to the current generation means this
    // voice already has its copy, so two parents of one node share it.
    if (w >= synth.graphSize || synth.buildStamp[w] == synth.voiceGeneration) return synth.modules[w];
    // Set before the inputs are visited, so a cycle back to this node ends at the test above.
    synth.buildStamp[w] = synth.voiceGeneration;
    if (nodeShared(synth.patch[w])) return synth.modules[w];
    SynthModule* m = createModule(w, mode);
    for (int i = 0; i < m->inputCount; ++i) {
        SynthModule* input = buildNode(synth.patch[w + 1 + i], mode);
        m->inputs[i] = input ? input : &noneModule;
    }
    return m;
}

// Gives up a voice's own modules and stops at shared ones, which other voices still use. Setting
// isShared before the recursion also ends cycles. The module can still be read in the loop because
// deferFree does not release it at once.
void destroyInstance(SynthModule* m) {
    if (!m || m->isShared != 0) return;
    m->isShared = 1;  // a sub-node reached twice is released once
    if (m->state) deferFree(m->state);
    for (int i = 0; i < m->inputCount; ++i) destroyInstance(m->inputs[i]);
    deferFree(m);
}

// ---- simple kinds -----------------------------------------------------------------------------------

// Frame functions: one frame's output from the inputs `in` gives (LiveIn or RunIn, synth.h).
template <class In> static void multiplyFrame(SynthModule* m, In in) { m->output = in(0) * in(1); }
template <class In> static void sumFrame(SynthModule* m, In in) {
    Pair s = pair(0.0);
    // Last to first, as in processSum and sumRun: floating-point addition rounds differently in
    // another order, and the two ways of rendering would drift apart.
    for (int i = m->inputCount - 1; i >= 0; --i) s += in(i);
    m->output = s;
}
template <class In> static void addFrame(SynthModule* m, In in) { m->output = in(0) + in(1); }
template <class In> static void subtractFrame(SynthModule* m, In in) { m->output = in(0) - in(1); }
template <class In> static void crossfadeFrame(SynthModule* m, In in) {
    // Input 2 is the position between the other two: inputs 2 and 6 at 0.25 give 2 + 4 * 0.25 = 3.
    m->output = in(0) + (in(1) - in(0)) * in(2);
}
template <class In> static void negateFrame(SynthModule* m, In in) { m->output = -in(0); }
template <class In> static void voiceOutputFrame(SynthModule* m, In in) {
    m->output = in(0) * in(1);
    const Pair& g = in(2);
    // Follows the gain envelope in input 2, not the signal, so a silent moment in the sound does
    // not end the voice. processInstrument retires a voice once both channels of its activity are
    // zero.
    m->activity = {g.l != 0.0 ? 1.0 : 0.0, g.r != 0.0 ? 1.0 : 0.0};
}
template <class In> static void activityGateFrame(SynthModule* m, In in) {
    const Pair& a = in.activity(0);
    m->output = {a.l != 0.0 ? 1.0 : 0.0, a.r != 0.0 ? 1.0 : 0.0};
}


// Runs of the arithmetic kinds: loops over whole input runs, the same operations per frame.
// The stateless ones go over every frame of the buffers, a count the compiler unrolls: the
// frames from n on hold values nothing uses.
template <Lanes (*Op)(Lanes, Lanes)>
static void binaryRun(SynthModule* m, int n) {
    // n is from 1 to kRunFrames. The last used frame is copied to output, so readers of single
    // frames see what a per-frame evaluation would have left.
    const Pair* a = m->inputs[0]->run;
    const Pair* b = m->inputs[1]->run;
#pragma GCC unroll 16
    for (int f = 0; f < kRunFrames; ++f) store(m->run[f], Op(lanes(a[f]), lanes(b[f])));
    m->output = m->run[n - 1];
}
static Lanes product(Lanes a, Lanes b) { return a * b; }
static Lanes total(Lanes a, Lanes b) { return a + b; }
static Lanes difference(Lanes a, Lanes b) { return a - b; }

static void sumRun(SynthModule* m, int n) {
    // No input is the sum itself: a cycle keeps the walk off the lists.
    const int last = m->inputCount - 1;
    // j counts from 0, so last - j hands over the last input first and keeps the order of
    // sumFrame.
    sumOfRuns(m->run, m->inputCount, [m, last](int j) { return m->inputs[last - j]->run; }, n);
    m->output = m->run[n - 1];
}

// A voice's output and its activity, both lanes at once.
static void voiceOutputRun(SynthModule* m, int n) {
    const Pair *signal = m->inputs[0]->run, *gain = m->inputs[1]->run, *gate = m->inputs[2]->run;
#pragma GCC unroll 16
    for (int f = 0; f < kRunFrames; ++f) {
        store(m->run[f], lanes(signal[f]) * lanes(gain[f]));
        // The comparison yields all ones or all zeros per lane; the AND with 1.0 turns that into
        // 1.0 or 0.0 without a branch.
        store(m->runActivity[f], _mm_and_pd(_mm_cmpneq_pd(lanes(gate[f]), lanes(0.0)), lanes(1.0)));
    }
    m->output = m->run[n - 1];
    m->activity = m->runActivity[n - 1];
}

static void activityGateRun(SynthModule* m, int n) {
    const SynthModule* source = m->inputs[0];
    // Such a source has one activity value for the whole run; its runActivity is not read.
    if (!activityPerFrame(source->kind)) {
        const Pair a = source->activity;
        const Pair v = {a.l != 0.0 ? 1.0 : 0.0, a.r != 0.0 ? 1.0 : 0.0};
#pragma GCC unroll 16
        for (int f = 0; f < kRunFrames; ++f) m->run[f] = v;
    } else {
#pragma GCC unroll 16
        for (int f = 0; f < kRunFrames; ++f)
            store(m->run[f], _mm_and_pd(_mm_cmpneq_pd(lanes(source->runActivity[f]), lanes(0.0)), lanes(1.0)));
    }
    m->output = m->run[n - 1];
}

// Controllers and voice fields read a constant and state that no frame of a run changes: one
// frame's value fills the run.
template <void (*Frame)(SynthModule*, RunIn)>
static void eagerRun(SynthModule* m, int) {
    Frame(m, RunIn{m, 0});
    const Lanes v = lanes(m->output);
#pragma GCC unroll 16
    for (int f = 0; f < kRunFrames; ++f) store(m->run[f], v);
}

// Sum evaluates and adds its inputs from the last to the first.
static void processSum(SynthModule* m) {
    if (!beginEvaluation(m)) return;
    for (int i = m->inputCount - 1; i >= 0; --i) evaluate(m->inputs[i]);
    sumFrame(m, LiveIn{m});
}

// No lazy test and the constant input is read, not evaluated.
template <class In> static void controllerFrame(SynthModule* m, In in) {
    // The mask keeps the index within 0 to 2047: a parameter of 2050 reads entry 2.
    m->output = synth.controllerTable[param(m) & 2047] * in(0);
}
// The voice fields depend on synth.currentVoice, which has to point at the right slot before the
// voice is evaluated; processInstrument sets it for each voice in turn.
template <class In> static void voiceIncrementFrame(SynthModule* m, In in) { m->output = synth.currentVoice->increment * in(0); }
template <class In> static void voiceKeyFrame(SynthModule* m, In in) { m->output = synth.currentVoice->keyTransposed * in(0); }
template <class In> static void voiceVelocityFrame(SynthModule* m, In in) { m->output = synth.currentVoice->velocity * in(0); }
template <class In> static void voiceTriggerFrame(SynthModule* m, In in) { m->output = synth.currentVoice->trigger * in(0); }
template <class In> static void voiceGateFrame(SynthModule* m, In in) { m->output = synth.currentVoice->gate * in(0); }
template <void (*Frame)(SynthModule*, LiveIn)>
static void processEager(SynthModule* m) {
    Frame(m, LiveIn{m});
}

template <class In> static void channelStripFrame(SynthModule* m, In in) {
    ChannelStripState& s = m->u.strip;
    m->output = in(0) * in(1);
    const double a[2] = {m->output.l < 0 ? -m->output.l : m->output.l,
                         m->output.r < 0 ? -m->output.r : m->output.r};
    // The follower moves towards the absolute output by about 1/19065 of the gap per frame. From
    // 1.0 with silent input it takes some 219,500 frames, about five seconds at 44100 Hz, to drop
    // below the threshold and clear the wake value of that channel.
    s.follower.l = (s.follower.l - a[0]) * 0.9999475479125977 + a[0];
    s.follower.r = (s.follower.r - a[1]) * 0.9999475479125977 + a[1];
    s.wake.l = s.follower.l > 1.0000003385357559e-05 ? 1.0 : 0.0;
    s.wake.r = s.follower.r > 1.0000003385357559e-05 ? 1.0 : 0.0;
}
// An awake strip's run, both lanes at once with the follower in a register.
static void channelStripRun(SynthModule* m, int n) {
    ChannelStripState& s = m->u.strip;
    const Pair *signal = m->inputs[0]->run, *gain = m->inputs[1]->run;
    Lanes follower = lanes(s.follower);
    // Stops at n, unlike the stateless runs: the follower carries over to the next run, and extra
    // frames would move it on.
    for (int f = 0; f < n; ++f) {
        Lanes out = lanes(signal[f]) * lanes(gain[f]);
        store(m->run[f], out);
        Lanes a = absL(out);
        follower = (follower - a) * lanes(0.9999475479125977) + a;
    }
    store(s.follower, follower);
    // Wake is decided once, from the follower after the last frame, so a strip falls asleep at the
    // end of a run.
    store(s.wake, _mm_and_pd(greater(follower, lanes(1.0000003385357559e-05)), lanes(1.0)));
    m->output = m->run[n - 1];
}

static void processChannelStrip(SynthModule* m) {
    // While asleep the inputs are not evaluated and the follower stands still, so the strip cannot
    // wake itself; something else has to set wake.
    if (!anyNonZero(m->u.strip.wake)) return;  // asleep: keeps its last output
    processLazy<channelStripFrame<LiveIn>>(m);
}

// ---- Instrument -------------------------------------------------------------------------------------

static const double kGateDiv[4] = {3.0, 2.0, 1.5, 1.0};

// Low word first. Bits 16-19 hold the arpeggio mode (0 is off), 20-23 the octave count, 24-28 the
// pattern number and 29-30 the shift that sets the number of voice slots.
uint32_t instrumentParam(const SynthModule* m) {
    return uint32_t(m->params[0]) | (uint32_t(m->params[1]) << 16);
}

static void initInstrument(SynthModule* m) {
    InstrumentState* st = static_cast<InstrumentState*>(allocAligned(sizeof(InstrumentState)));
    // The block is zeroed and 0 is a valid key, so -1 marks that the arpeggio has no position yet.
    st->arpNote = -1;
    m->state = st;
}

// Releasing closes the gate and leaves the voice sounding and listed until its activity reaches
// zero. A note of -1 also puts the slot ahead of held ones when startVoices has to steal.
static void releaseAllVoices(InstrumentState* st) {
    for (int32_t j = 0; j < st->activeCount; ++j) {
        VoiceSlot& v = st->slots[st->activeList[j]];
        v.note = -1;
        v.gate = pair(0.0);
    }
}

static void queueNoteOn(SynthModule* m, int velocity, int note) {
    InstrumentFields& f = m->u.inst;
    // Velocity 100 and note 60 are stored as 25660, which startVoices splits again with a shift
    // and a mask. Notes beyond the capacity are dropped.
    if (f.onCount < kQueueCapacity) f.onQueue[f.onCount++] = velocity * 256 + note;
}

// Mode 3 queues all held keys as a chord; the other modes queue one key per step, mode 2
// downwards. Keys 60, 64, 67 going up over 2 octaves play 60, 64, 67, 72, 76, 79 and then 60
// again.
static void queueArpeggioNotes(SynthModule* m, InstrumentState* st, uint32_t P, int t, int v) {
    int mode = (P >> 16) & 15;
    if (mode == 3) {
        for (int k = st->highestHeld; k >= st->lowestHeld; --k)
            if (st->held[k]) queueNoteOn(m, v, k + t);
        return;
    }
    int octaves = (P >> 20) & 15;
    bool down = mode == 2;
    int start = down ? st->highestHeld : st->lowestHeld;
    int end = down ? st->lowestHeld : st->highestHeld;
    int dir = down ? -1 : 1;
    if (st->arpNote == -1) {
        st->arpOctave = 0;
        st->arpNote = start;
    } else if (st->arpNote == end) {
        st->arpNote = start;
        // >= rather than ==: an octave count of 0 stays in the first octave instead of climbing
        if (++st->arpOctave >= octaves) st->arpOctave = 0;
    } else {
        // Ends at the latest on end, which is the lowest or highest held key, so the walk stays
        // inside the range.
        do st->arpNote += dir;
        while (!st->held[st->arpNote] && st->arpNote != end);
    }
    queueNoteOn(m, v, st->arpOctave * 12 + st->arpNote + t);
}

// Called once per frame while an arpeggio mode is set. It counts down to the next pattern step and
// to the end of the current note, and queues notes that startVoices picks up on a control frame.
static void arpeggiatorStep(SynthModule* m, InstrumentState* st, uint32_t P) {
    InstrumentFields& f = m->u.inst;
    if (!st->patternSteps) {
        // The first word of a pattern gives the loop start, the step words follow it. The pointer
        // is kept, so the lookup happens once.
        const uint16_t* pattern = synth.patch + kPatternBase + kPatternWords * ((P >> 24) & 0x1F);
        st->patternLoopStart = pattern[0] & 31;
        st->patternSteps = pattern + 1;
    }
    if (st->heldCount == 0) {
        releaseAllVoices(st);
        return;
    }
    const Pair& rate = in(m, 3);
    Pair stepLength;
    for (int k = 0; k < 2; ++k) {
        double r = k == 0 ? rate.l : rate.r;
        // Clamped so that the table index stays within 0 to 32; a rate of exactly 1.0 reads entry
        // 32.
        r = r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
        int index = int(r * 32.0);
        // Length in frames: a table value of 1 at tempo 120 gives 60 * 44100 / 120 = 22050.
        double len = double(kNoteLen[index]) * 60.0 * 44100.0 / (k == 0 ? synth.tempoPair.l : synth.tempoPair.r);
        (k == 0 ? stepLength.l : stepLength.r) = len;
    }
    // Counted down before the test, so a countdown reset to 0 becomes -1 and the first step fires
    // on the same frame.
    f.stepCountdown = f.stepCountdown - pair(1.0);
    int velocity = 0, transpose = 0;
    if (f.stepCountdown.l < 0.0 || f.stepCountdown.r < 0.0) {
        // High byte velocity, bits 6-7 the gate divisor, low six bits the transpose plus 32.
        // 0x64E0 means velocity 100, divisor 1.0 and no transpose. A word of 0 leaves the gate
        // countdown running, so the current note ends in its own time.
        uint16_t w = st->patternSteps[f.stepIndex];
        velocity = w >> 8;
        transpose = int(w & 0x3F) - 32;
        if (w != 0) f.gateCountdown = stepLength / pair(kGateDiv[(w >> 6) & 3]);
        f.stepCountdown = stepLength;
        // Steps before patternLoopStart are played once, as an intro to the loop.
        if (++f.stepIndex >= 32) f.stepIndex = st->patternLoopStart;
    }
    if (velocity != 0 || f.gateCountdown.l < 0.0 || f.gateCountdown.r < 0.0) {
        // Parks an expired gate far ahead; otherwise it would stay negative and release the voices
        // again on every frame.
        if (f.gateCountdown.l < 0.0) f.gateCountdown.l = 418381.75;
        if (f.gateCountdown.r < 0.0) f.gateCountdown.r = 418381.75;
        releaseAllVoices(st);
        if (velocity != 0) queueArpeggioNotes(m, st, P, transpose, velocity);
    }
    f.gateCountdown = f.gateCountdown - pair(1.0);
}

// Empties the note queue from its end, so the note queued last starts first. Each note takes a
// free slot if there is one, otherwise the oldest released voice, otherwise the oldest held one.
static void startVoices(SynthModule* m, InstrumentState* st, uint32_t P) {
    InstrumentFields& f = m->u.inst;
    // The shift gives 64, 32, 16 or 8 usable slots.
    int slotCount = 64 >> ((P >> 29) & 3);
    while (f.onCount > 0) {
        int entry = f.onQueue[--f.onCount];
        int note = entry & 0xFF;
        int velocity = entry >> 8;
        int chosen = -1, oldestReleased = -1, oldestHeld = -1;
        for (int s = slotCount - 1; s >= 0; --s) {
            VoiceSlot& v = st->slots[s];
            if (!v.instance) {
                chosen = s;
                break;
            }
            int& oldest = v.note == -1 ? oldestReleased : oldestHeld;
            if (oldest < 0 || v.startStamp < st->slots[oldest].startStamp) oldest = s;
        }
        if (chosen >= 0) {
            st->activeList[st->activeCount++] = chosen;
        } else {
            chosen = oldestReleased >= 0 ? oldestReleased : oldestHeld;
            destroyInstance(st->slots[chosen].instance);  // stolen: the slot stays listed
        }
        VoiceSlot& v = st->slots[chosen];
        // The old value orders voices by age. The increment has to come before buildNode, or the
        // stamps of the voice built last would match and its modules would be returned again.
        v.startStamp = synth.voiceGeneration++;
        v.note = note;
        v.key = pair(note / 128.0);
        v.velocity = pair(velocity / 128.0);
        // Cycles per frame, with key 69 at 440 Hz; key 81 gives twice the increment.
        v.baseIncrement = pair(440.0 * pow2((note - 69) / 12.0) / 44100.0);
        v.gate = pair(1.0);
        v.trigger = pair(1.0);
        v.instance = buildNode(synth.patch[m->nodeIndex + 1], BuildVoice);
    }
}

static void processInstrument(SynthModule* m) {
    if (!beginEvaluation(m)) return;
    // Input 0 is the voice template, which is built and evaluated per voice, so the loop starts at
    // 1.
    for (int i = 1; i < m->inputCount; ++i) evaluate(m->inputs[i]);
    InstrumentState* st = static_cast<InstrumentState*>(m->state);
    InstrumentFields& f = m->u.inst;
    uint32_t P = instrumentParam(m);

    if (st->notesChanged) {
        // heldCount still holds the count from before the change: if no key was down, the arpeggio
        // starts afresh, otherwise it keeps its position.
        if (st->heldCount == 0) st->arpNote = -1;
        st->heldCount = 0;
        st->lowestHeld = 128;
        bool first = true;
        // Going down from 127, the first held key found is the highest and the last one found the
        // lowest.
        for (int k = 127; k >= 0; --k) {
            if (!st->held[k]) continue;
            ++st->heldCount;
            if (first) st->highestHeld = k;
            first = false;
            st->lowestHeld = k;
        }
        if (st->arpNote == -1) {
            f.stepCountdown = pair(0.0);
            f.gateCountdown = pair(0.0);
            f.stepIndex = 0;
        } else {
            // The key the arpeggio stood on may be gone, so its position is pulled back into the
            // new range.
            if (st->arpNote > st->highestHeld) st->arpNote = st->highestHeld;
            if (st->arpNote < st->lowestHeld) st->arpNote = st->lowestHeld;
        }
        st->notesChanged = 0;
    }

    // Runs before the control-frame block, so a note queued on a control frame starts on that same
    // frame.
    if ((P >> 16) & 15) arpeggiatorStep(m, st, P);

    if (isControlFrame()) {
        // Note-offs go before note-ons: when a key is repeated, the old voice is released and not
        // the new one. One note-off releases one voice, the matching one nearest the end of the
        // list.
        while (f.offCount > 0) {
            int note = f.offQueue[--f.offCount];
            for (int j = st->activeCount - 1; j >= 0; --j) {
                VoiceSlot& v = st->slots[st->activeList[j]];
                if (v.note == note) {
                    v.note = -1;
                    v.gate = pair(0.0);
                    break;
                }
            }
        }
        startVoices(m, st, P);
        // Input 1 uses the scale of key, semitones divided by 128: 12/128 gives pow2(1) = 2, one
        // octave up.
        f.pitchFactor = pow2(in(m, 1) * pair(128.0 / 12.0));
    }

    Pair out = pair(0.0);
    const Pair transpose = in(m, 1);
    // Backwards, because retireVoice fills the gap at j with the last entry, which this loop has
    // already evaluated.
    for (int j = st->activeCount - 1; j >= 0; --j) {
        VoiceSlot& v = st->slots[st->activeList[j]];
        synth.currentVoice = &v;
        v.keyTransposed = v.key + transpose;
        v.increment = v.baseIncrement * f.pitchFactor;
        evaluate(v.instance);
        out += v.instance->output;
        // The trigger is 1 for the first evaluated frame of a voice and 0 from then on.
        v.trigger = pair(0.0);
        if (!anyNonZero(v.instance->activity)) retireVoice(st, j);
    }
    m->output = out;
    // Reflects held keys, not sounding voices, so it is already 0 while released notes ring out.
    m->activity = pair(st->heldCount > 0 ? 1.0 : 0.0);
}

// Clearing instance makes the slot free for startVoices. The last entry moves into the gap:
// retiring index 0 of 5, 9, 2 leaves 2, 9, so callers must not count on the order.
void retireVoice(InstrumentState* st, int j) {
    VoiceSlot& v = st->slots[st->activeList[j]];
    destroyInstance(v.instance);
    v.instance = nullptr;
    --st->activeCount;
    if (j != st->activeCount) st->activeList[j] = st->activeList[st->activeCount];
}

// Counts how many of the next n frames pass before arpeggiatorStep has something to do, without
// changing any state. The order mirrors that method: step is lowered before the test, gate after
// it. Step 5 and gate 3 give 4, as the fifth frame finds gate at -1.
int arpeggioQuietFrames(const SynthModule* m, int n) {
    const InstrumentState* st = static_cast<const InstrumentState*>(m->state);
    if (((instrumentParam(m) >> 16) & 15) == 0 || st->heldCount == 0) return n;
    Pair step = m->u.inst.stepCountdown, gate = m->u.inst.gateCountdown;
    for (int i = 0; i < n; ++i) {
        step = step - pair(1.0);
        if (step.l < 0.0 || step.r < 0.0 || gate.l < 0.0 || gate.r < 0.0) return i;
        gate = gate - pair(1.0);
    }
    return n;
}

void instrumentRunHead(SynthModule* m, int n) {
    uint32_t P = instrumentParam(m);
    if (!((P >> 16) & 15)) return;
    // Quiet (arpeggioQuietFrames): each step only counts down, or releases voices already released.
    for (int i = 0; i < n; ++i) arpeggiatorStep(m, static_cast<InstrumentState*>(m->state), P);
}

void registerGraphKinds(ProcessFn* process, InitFn* init, RunFn* run) {
    process[KindMultiply] = process[KindMultiply15] = processLazy<multiplyFrame<LiveIn>>;
    run[KindMultiply] = run[KindMultiply15] = binaryRun<product>;
    process[KindChannelStrip] = processChannelStrip;
    run[KindChannelStrip] = channelStripRun;  // only while awake
    process[KindSum] = process[KindSum21] = processSum;
    run[KindSum] = run[KindSum21] = sumRun;
    // Without a run function kindRun returns null for this kind.
    process[KindInstrument] = processInstrument;  // the schedule runs its voices itself
    init[KindInstrument] = initInstrument;
    process[KindVoiceOutput] = processLazy<voiceOutputFrame<LiveIn>>;
    run[KindVoiceOutput] = voiceOutputRun;
    process[KindAdd] = processLazy<addFrame<LiveIn>>;
    run[KindAdd] = binaryRun<total>;
    process[KindSubtract] = processLazy<subtractFrame<LiveIn>>;
    run[KindSubtract] = binaryRun<difference>;
    process[KindCrossfade] = processLazy<crossfadeFrame<LiveIn>>;
    run[KindCrossfade] = runFrames<crossfadeFrame<RunIn>>;
    process[KindActivityGate] = processLazy<activityGateFrame<LiveIn>>;
    run[KindActivityGate] = activityGateRun;
    process[KindController] = processEager<controllerFrame<LiveIn>>;
    run[KindController] = eagerRun<controllerFrame<RunIn>>;
    process[KindNegate] = processLazy<negateFrame<LiveIn>>;
    run[KindNegate] = runFrames<negateFrame<RunIn>>;
    // No run function is needed, as createConstant has already filled the run.
    process[KindConstant] = processNothing;
    process[KindVoiceIncrement] = processEager<voiceIncrementFrame<LiveIn>>;
    run[KindVoiceIncrement] = eagerRun<voiceIncrementFrame<RunIn>>;
    process[KindVoiceKey] = processEager<voiceKeyFrame<LiveIn>>;
    run[KindVoiceKey] = eagerRun<voiceKeyFrame<RunIn>>;
    process[KindVoiceVelocity] = processEager<voiceVelocityFrame<LiveIn>>;
    run[KindVoiceVelocity] = eagerRun<voiceVelocityFrame<RunIn>>;
    process[KindVoiceTrigger] = processEager<voiceTriggerFrame<LiveIn>>;
    run[KindVoiceTrigger] = eagerRun<voiceTriggerFrame<RunIn>>;
    process[KindVoiceGate] = processEager<voiceGateFrame<LiveIn>>;
    run[KindVoiceGate] = eagerRun<voiceGateFrame<RunIn>>;
}
