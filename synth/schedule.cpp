// The scheduled engine: the protocol's evaluation, bit for bit, with the frames between two
// control frames (a run) evaluated module by module from flat lists.
//
// The protocol pulls every frame from the root; which modules it reaches, and in what order,
// changes only when a strip wakes or sleeps, a voice starts or ends, or an arpeggio step fires.
// Voices start on control frames, strips wake on the tick's first frame, and both are always
// evaluated by the protocol. A run is evaluated from the walk that frame made possible: the
// shared modules in the order the protocol evaluates them, each instrument's voices from their
// own lists. A run is taken only when nothing in it can change that order or what a module
// reads: every awake strip stays awake, no arpeggio step fires, no module sits on a cycle and
// none draws noise except the noise modules (whose draws are laid out in the protocol's order
// before the run). Voices may end inside a run: the instrument mixes and releases them frame by
// frame in the protocol's order. Anything else is evaluated frame by frame by the protocol.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "synth/lanes.h"
#include "synth/synth.h"

namespace {

// The inputs a kind's control part reads, and whether it reads the playing voice's increment or
// the tempo; none for the kinds whose control part reads anything else (delays read their write
// position) or draws.
struct ControlReads {
    uint16_t inputs = 0;  // bit i: input i
    bool increment = false, tempo = false;
};

ControlReads controlReads(const SynthModule* m) {
    switch (m->kind) {
        case KindBiquad: return {0b1110, (m->params[0] & 0x80) != 0, false};
        case KindOscillator: return {0b11000, (m->params[0] & 0x800) != 0, false};
        case KindLfo: return {0b1, false, true};
        case KindEnvelope: return {0b10000, false, false};
        case KindPan: return {0b10, false, false};
        case KindEnvelopeFollower: return {0b110, false, false};
        case KindDynamics: return {0b111100, false, false};
        case KindShaper: return {0b110, false, false};
        case KindEqualizer: return {0b11111111110, false, false};
        case KindSampleHold: return {0b10, (m->params[0] & 0x80) != 0, false};
        default: return {};
    }
}

// What a module's control part reads, resolved for the runs: its inputs' first frames and the
// tempo, and whether the playing voice's increment too (keyed: none where the kind reads
// anything else).
struct ControlSources {
    const Pair* from[kControlKeyPairs];
    uint8_t count = 0;
    bool increment = false, keyed = false;
};

ControlSources controlSources(const SynthModule* m) {
    const ControlReads r = controlReads(m);
    ControlSources c;
    c.keyed = r.inputs != 0;
    c.increment = r.increment;
    for (uint32_t bits = r.inputs; bits; bits &= bits - 1) c.from[c.count++] = &m->inputs[__builtin_ctz(bits)]->run[0];
    if (r.tempo) c.from[c.count++] = &synth.tempoPair;
    return c;
}

// A voice's modules in the order the protocol first evaluates them.
struct VoicePlan {
    uint32_t stamp = 0;              // startStamp of the voice the plan was made for
    const SynthModule* root = nullptr;
    bool usable = false;             // every module has a run kernel; no cycle, no other draws
    bool coneUsable = false;         // the root's activity reads no draw and no shared module
    bool started = false;            // every oscillator and LFO has had its first control frame
    struct Step {
        SynthModule* m;
        RunFn kernel;
        ControlFn control;
        ControlSources reads;
        uint8_t inCone;  // the root's activity depends on it
    };
    std::vector<Step> steps;
    std::vector<SynthModule*> draws; // noise modules, in their drawing order
};

struct InstrumentPlan {
    std::vector<const SynthModule*> sharedReads;  // shared modules the voice template reads
    bool templateDraws = false;                   // the template has noise modules
    // The template reads a shared module the protocol has not evaluated yet when the voices
    // run: the first voice evaluates it.
    bool readsAhead = false;
    VoicePlan voices[64];     // by slot
    int32_t end[64];          // frame of the run in which the slot's voice ends, or n
    bool runSilent = false;   // the instrument's run buffer is 0 throughout
};

enum ItemType : uint8_t { ItemStep, ItemFill, ItemInstrument };
struct Item {
    ItemType type;
    SynthModule* m;
    RunFn kernel;
    ControlFn control;
    InstrumentPlan* instrument;
    ControlSources reads;
};

struct Schedule {
    bool built = false;
    bool usable = false;
    bool draws = false;                  // a shared noise module draws in every frame
    std::vector<Item> items;             // the protocol's order; the root last
    std::vector<SynthModule*> watched;   // every strip the walk met, with its state then
    std::vector<uint8_t> watchedAwake;
    std::vector<SynthModule*> awake;     // those awake
    std::vector<Item*> instruments;      // the instrument items
    std::vector<Item*> drawing;          // shared noise modules and instruments whose voices draw
    bool started = false;                // as VoicePlan::started, for the shared modules
    // Instruments whose voices evaluate a shared module first, with whether they had voices.
    std::vector<SynthModule*> ahead;
    std::vector<uint8_t> aheadVoices;
    bool walkAhead = false;
    std::vector<uint8_t> evaluatedAnyway;  // by node: evaluated in the walk without voices
};

// A detached render thread may still run while the process exits: nothing it uses has a
// destructor, so these live on the heap for good.
Schedule& schedule = *new Schedule;
std::unordered_map<const SynthModule*, std::unique_ptr<InstrumentPlan>>& instrumentPlans =
    *new std::unordered_map<const SynthModule*, std::unique_ptr<InstrumentPlan>>;
uint32_t walkStamp = 0;
uint32_t sharedStamp = 0;
constexpr int32_t kNoStep = INT32_MAX;  // walked, evaluated without a step (constant in a run)

bool drawsConditionally(const SynthModule* m) {
    int waveform = m->params[0] & 0xFF;
    return (m->kind == KindOscillator || m->kind == KindLfo) && (waveform == 7 || waveform == 8);
}

// Oscillators and LFOs draw on their first control frame.
bool initialised(const SynthModule* m) {
    if (m->kind == KindOscillator) return m->u.osc.initialised.l != 0.0;
    if (m->kind == KindLfo) return m->u.lfo.initialised.l != 0.0;
    return true;
}

bool readsPlayingVoice(int kind) {
    return kind == KindEnvelope || (kind >= KindVoiceIncrement && kind <= KindVoiceGate);
}

// Controller and voice fields read their constant without evaluating it.
bool eager(int kind) { return kind == KindController || (kind >= KindVoiceIncrement && kind <= KindVoiceGate); }

// ---- the shared walk ----------------------------------------------------------------------------

void emit(ItemType type, SynthModule* m, InstrumentPlan* instrument = nullptr) {
    schedule.items.push_back({type, m, kindRun(m->kind), kindControl(m->kind), instrument, controlSources(m)});
    m->runOrder = int32_t(schedule.items.size()) - 1;
}

InstrumentPlan* instrumentPlan(const SynthModule* m) {
    std::unique_ptr<InstrumentPlan>& p = instrumentPlans[m];
    if (!p) {
        p = std::make_unique<InstrumentPlan>();
        // Every shared node a voice of this template reads, as buildNode builds it.
        std::vector<uint8_t> seen(size_t(synth.graphSize), 0);
        std::vector<int> stack = {synth.patch[m->nodeIndex + 1]};
        while (!stack.empty()) {
            int w = stack.back();
            stack.pop_back();
            if (w >= synth.graphSize || seen[w]) continue;
            seen[w] = 1;
            uint16_t header = synth.patch[w];
            if (nodeShared(header)) {
                if (synth.modules[w]) p->sharedReads.push_back(synth.modules[w]);
                continue;
            }
            if (nodeKind(header) == KindNoise) p->templateDraws = true;
            for (int i = 0; i < nodeInputCount(header); ++i) stack.push_back(synth.patch[w + 1 + i]);
        }
    }
    return p.get();
}

// The protocol's walk of one frame from m; false where a run could not follow it.
bool walkShared(SynthModule* m) {
    if (m->kind == KindConstant) return true;
    if (m->runVisit == walkStamp) return m->runOrder >= 0;  // a cycle ends at a module in progress
    m->runVisit = walkStamp;
    m->runOrder = -1;
    int kind = m->kind;
    if (kind == KindChannelStrip) {
        bool awake = anyNonZero(m->u.strip.wake);
        schedule.watched.push_back(m);
        schedule.watchedAwake.push_back(awake);
        if (!awake) {
            emit(ItemFill, m);  // asleep: keeps its output and evaluates nothing
            return true;
        }
        schedule.awake.push_back(m);
    }
    if (kind == KindRandomHold) {
        if (!anyNonZero(m->output)) return false;  // still drawing
        emit(ItemFill, m);
        return true;
    }
    if (readsPlayingVoice(kind) || drawsConditionally(m)) return false;
    if (kind == KindInstrument) {
        for (int i = 1; i < m->inputCount; ++i)
            if (!walkShared(m->inputs[i])) return false;
        InstrumentPlan* plan = instrumentPlan(m);
        if (schedule.walkAhead && plan->readsAhead &&
            static_cast<const InstrumentState*>(m->state)->activeCount > 0) {
            // What the first voice evaluates: here, in the place where it does. In frames without
            // voices it is evaluated later in the walk, which is the same as long as nothing in
            // it draws (a cycle through it fails the walk).
            size_t first = schedule.items.size();
            for (const SynthModule* r : plan->sharedReads) {
                if (r->kind == KindConstant) continue;
                if (!schedule.evaluatedAnyway[size_t(r->nodeIndex)]) return false;
                if (!walkShared(const_cast<SynthModule*>(r))) return false;
            }
            for (size_t k = first; k < schedule.items.size(); ++k)
                if (schedule.items[k].m->kind == KindNoise) return false;
        }
        emit(ItemInstrument, m, plan);
        return true;
    }
    if (!kindRun(kind)) return false;
    if (eager(kind)) {
        if (m->inputs[0]->kind != KindConstant) return false;
    } else if (kind == KindSum || kind == KindSum21) {
        for (int i = m->inputCount - 1; i >= 0; --i)
            if (!walkShared(m->inputs[i])) return false;
    } else {
        for (int i = 0; i < m->inputCount; ++i)
            if (!walkShared(m->inputs[i])) return false;
    }
    if (kind == KindNoise) schedule.draws = true;
    emit(ItemStep, m);
    return true;
}

bool walkFromRoot(bool ahead) {
    schedule.items.clear();
    schedule.watched.clear();
    schedule.watchedAwake.clear();
    schedule.awake.clear();
    schedule.draws = false;
    schedule.walkAhead = ahead;
    sharedStamp = ++walkStamp;
    bool ok = walkShared(synth.modules[kRootWord]);
    schedule.instruments.clear();
    schedule.drawing.clear();
    for (Item& it : schedule.items) {
        if (it.type == ItemInstrument) schedule.instruments.push_back(&it);
        if ((it.type == ItemStep && it.m->kind == KindNoise) ||
            (it.type == ItemInstrument && it.instrument->templateDraws))
            schedule.drawing.push_back(&it);
        // Asleep strips and held random values keep their output for as long as the schedule.
        if (it.type == ItemFill)
            for (Pair& p : it.m->run) p = it.m->output;
    }
    schedule.started = false;
    return ok;
}

void buildSchedule() {
    schedule.built = true;
    schedule.ahead.clear();
    schedule.aheadVoices.clear();
    // First as if no voice read anything: what the protocol evaluates anyway, and in what order.
    schedule.usable = walkFromRoot(false);
    if (!schedule.usable) return;
    schedule.evaluatedAnyway.assign(size_t(synth.patchSize), 0);
    bool voicesReadAhead = false;
    for (Item& it : schedule.items) {
        schedule.evaluatedAnyway[size_t(it.m->nodeIndex)] = 1;
        if (it.type != ItemInstrument) continue;
        InstrumentPlan* plan = it.instrument;
        plan->readsAhead = false;
        for (const SynthModule* r : plan->sharedReads) {
            if (r->kind == KindConstant) continue;
            if (r->runVisit != sharedStamp || r->runOrder < 0 || r->runOrder >= it.m->runOrder)
                plan->readsAhead = true;
        }
        if (!plan->readsAhead) continue;
        int32_t voices = static_cast<const InstrumentState*>(it.m->state)->activeCount;
        schedule.ahead.push_back(it.m);
        schedule.aheadVoices.push_back(voices > 0);
        voicesReadAhead |= voices > 0;
    }
    if (voicesReadAhead) schedule.usable = walkFromRoot(true);
}

bool scheduleCurrent() {
    if (!schedule.built) return false;
    for (size_t i = 0; i < schedule.ahead.size(); ++i)
        if ((static_cast<const InstrumentState*>(schedule.ahead[i]->state)->activeCount > 0) !=
            bool(schedule.aheadVoices[i]))
            return false;
    for (size_t i = 0; i < schedule.watched.size(); ++i)
        if (anyNonZero(schedule.watched[i]->u.strip.wake) != bool(schedule.watchedAwake[i])) return false;
    return true;
}

// ---- voice plans ----------------------------------------------------------------------------------

bool walkVoice(VoicePlan& p, SynthModule* m) {
    if (m->kind == KindConstant || m->isShared) return true;  // shared: checked per template
    if (m->runVisit == walkStamp) return m->runOrder >= 0;
    m->runVisit = walkStamp;
    m->runOrder = -1;
    int kind = m->kind;
    if (kind == KindRandomHold) {
        if (!anyNonZero(m->output)) return false;
        for (Pair& v : m->run) v = m->output;  // holds its value for the voice's life
        m->runOrder = kNoStep;
        return true;
    }
    if (!kindRun(kind) || kind == KindChannelStrip || drawsConditionally(m)) return false;
    if ((kind == KindSampleWavetable || kind == KindFormantFilter) && !anyNonZero(m->activity)) return false;
    if (eager(kind)) {
        if (m->inputs[0]->kind != KindConstant) return false;
    } else if (kind == KindSum || kind == KindSum21) {
        for (int i = m->inputCount - 1; i >= 0; --i)
            if (!walkVoice(p, m->inputs[i])) return false;
    } else {
        for (int i = 0; i < m->inputCount; ++i)
            if (!walkVoice(p, m->inputs[i])) return false;
    }
    m->runOrder = int32_t(p.steps.size());
    p.steps.push_back({m, kindRun(kind), kindControl(kind), controlSources(m), 0});
    if (kind == KindNoise) p.draws.push_back(m);
    return true;
}

// Marks what m's output depends on; false if that includes a draw or a shared module.
bool markCone(VoicePlan& p, SynthModule* m) {
    if (m->kind == KindConstant) return true;
    if (m->isShared) return false;
    if (m->runOrder == kNoStep) return true;
    if (p.steps[size_t(m->runOrder)].inCone) return true;
    p.steps[size_t(m->runOrder)].inCone = 1;
    if (m->kind == KindNoise) return false;
    if (eager(m->kind)) return true;
    for (int i = 0; i < m->inputCount; ++i)
        if (!markCone(p, m->inputs[i])) return false;
    return true;
}

void buildVoicePlan(VoicePlan& p, const VoiceSlot& v) {
    p.stamp = v.startStamp;
    p.root = v.instance;
    p.steps.clear();
    p.started = false;
    p.draws.clear();
    ++walkStamp;
    p.usable = walkVoice(p, v.instance);
    p.coneUsable = false;
    if (!p.usable) return;
    SynthModule* root = v.instance;
    // A voice output's activity is its third input's; any other root's is its own.
    p.coneUsable = root->kind == KindVoiceOutput ? markCone(p, root->inputs[2]) : markCone(p, root);
}

// The first frame of the run in which the voice's root reports no activity, or n.
int32_t voiceEnd(const SynthModule* root, int n) {
    for (int f = 0; f < n; ++f) {
        const Pair& a = activityPerFrame(root->kind) ? root->runActivity[f] : root->activity;
        if (!anyNonZero(a)) return f;
    }
    return n;
}

// The same from the voice output's third input, before the root itself has run.
int32_t coneEnd(const SynthModule* root, int n) {
    if (root->kind != KindVoiceOutput) return voiceEnd(root, n);
    const SynthModule* g = root->inputs[2];
    for (int f = 0; f < n; ++f)
        if (!anyNonZero(g->run[f])) return f;
    return n;
}

// ---- the run ----------------------------------------------------------------------------------------

// A strip's follower falls by the factor 0.99994755 a frame at most: above this bound it stays
// above the waking threshold for a whole run of 16 frames (1.0092e-5), with a margin for rounding.
constexpr double kAwakeBound = 1.01e-5;

bool voiceDraws(const InstrumentPlan& p, const InstrumentState* st) {
    return p.templateDraws && st->activeCount > 0;
}

// Everything a run needs, checked before any state changes.
// Oscillators and LFOs draw in their first control frame: a control run waits until they have
// had it (which never comes undone).
template <class List, class Module>
bool allStarted(bool& started, const List& list, Module module) {
    if (!started) {
        for (const auto& e : list)
            if (!initialised(module(e))) return false;
        started = true;
    }
    return true;
}

bool runPossible(int n, bool control) {
    if (!scheduleCurrent()) buildSchedule();
    if (!schedule.usable) return false;
    if (control && !allStarted(schedule.started, schedule.items, [](const Item& it) { return it.m; })) return false;
    for (const SynthModule* s : schedule.awake) {
        const Pair& f = s->u.strip.follower;
        if (!(f.l > kAwakeBound || f.r > kAwakeBound)) return false;
    }
    bool draws = schedule.draws;
    for (Item* item : schedule.instruments) {
        Item& it = *item;
        const SynthModule* m = it.m;
        const InstrumentState* st = static_cast<const InstrumentState*>(m->state);
        if (st->notesChanged || arpeggioQuietFrames(m, n) < n) return false;
        // A control frame with notes queued starts or releases voices.
        if (control && (m->u.inst.onCount > 0 || m->u.inst.offCount > 0)) return false;
        if (st->activeCount == 0) continue;
        if (m->inputCount < 2 || m->inputs[1]->kind != KindConstant) return false;
        for (int32_t j = 0; j < st->activeCount; ++j) {
            const VoiceSlot& v = st->slots[st->activeList[j]];
            VoicePlan& p = it.instrument->voices[st->activeList[j]];
            if (p.stamp != v.startStamp || p.root != v.instance) buildVoicePlan(p, v);
            if (!p.usable) return false;
            if (control && !allStarted(p.started, p.steps, [](const VoicePlan::Step& s) { return s.m; })) return false;
            draws |= !p.draws.empty();
        }
    }
    if (!draws) return true;
    // Draws are laid out before the run, so voices with draws must know where they end.
    for (Item* item : schedule.instruments) {
        Item& it = *item;
        const InstrumentState* st = static_cast<const InstrumentState*>(it.m->state);
        if (!voiceDraws(*it.instrument, st)) continue;
        for (int32_t j = 0; j < st->activeCount; ++j)
            if (!it.instrument->voices[st->activeList[j]].coneUsable) return false;
    }
    return true;
}

// A control part is a function of what it reads: where that is what it read at the module's
// last control frame, the state already holds its results. Oscillators and LFOs draw only on
// their first control frame, which no run takes.
//
// A control part reads its inputs' outputs, which are the control frame's. A run starts with the
// control frame, and the inputs have run every frame of it by then: their first frames are what
// the part reads (the outputs of a run of one frame), so they stand in for the outputs during
// the call (all saved before any is set, for an input read twice).
void runControl(SynthModule* m, ControlFn control, const ControlSources& reads, int n) {
    if (reads.keyed && m->controlKnown) {
        const Pair* key = m->controlKey;
        int k = 0;
        while (k < reads.count && sameBits(*reads.from[k], key[k])) ++k;
        if (k == reads.count && (!reads.increment || sameBits(synth.currentVoice->increment, key[k]))) return;
    }
    if (n == 1) {
        control(m);
    } else {
        Pair saved[kMaxInputs];
        const int count = m->inputCount;
        for (int i = 0; i < count; ++i) saved[i] = m->inputs[i]->output;
        for (int i = 0; i < count; ++i) m->inputs[i]->output = m->inputs[i]->run[0];
        control(m);
        for (int i = count - 1; i >= 0; --i) m->inputs[i]->output = saved[i];
    }
    if (!reads.keyed) return;
    Pair* key = m->controlKey;
    for (int k = 0; k < reads.count; ++k) key[k] = *reads.from[k];
    if (reads.increment) key[reads.count] = synth.currentVoice->increment;
    m->controlKnown = 1;
}

void runSteps(const VoicePlan& p, int n, uint32_t lastTick, int cone, bool control) {
    for (const VoicePlan::Step& step : p.steps) {
        if (cone >= 0 && step.inCone != cone) continue;
        if (control && step.control) runControl(step.m, step.control, step.reads, n);
        step.kernel(step.m, n);
        step.m->lastTick = lastTick;
    }
}

// Noise draws in the protocol's order: frame by frame, the shared noise modules and the voices'
// in list order, each voice's in its own.
void layOutDraws(int n) {
    struct Source {
        SynthModule* noise;    // a shared noise module, or
        InstrumentPlan* plan;  // an instrument's voices, listed as in the protocol's mix
        int32_t count;
        int32_t list[64];
    };
    static std::vector<Source>& sources = *new std::vector<Source>;  // see schedule
    sources.clear();
    for (Item* item : schedule.drawing) {
        Item& it = *item;
        if (it.type == ItemStep) {
            sources.push_back({it.m, nullptr, 0, {}});
        } else if (it.type == ItemInstrument) {
            const InstrumentState* st = static_cast<const InstrumentState*>(it.m->state);
            if (!voiceDraws(*it.instrument, st)) continue;
            sources.push_back({nullptr, it.instrument, st->activeCount, {}});
            for (int32_t j = 0; j < st->activeCount; ++j) sources.back().list[j] = st->activeList[j];
        }
    }
    for (int f = 0; f < n; ++f) {
        for (Source& src : sources) {
            if (src.noise) {
                src.noise->runDraw[f] = noise2();
                continue;
            }
            for (int32_t j = src.count - 1; j >= 0; --j) {
                int32_t slot = src.list[j];
                for (SynthModule* d : src.plan->voices[slot].draws) d->runDraw[f] = noise2();
                if (src.plan->end[slot] == f && --src.count != j) src.list[j] = src.list[src.count];
            }
        }
    }
}

// The voice an instrument evaluated last in the run's last frame that had voices, and in its
// first frame.
struct LastVoice {
    int32_t frame = -1;
    VoiceSlot* voice = nullptr;
    VoiceSlot* first = nullptr;
};

// The protocol's pitch factor, recomputed on control frames from the transposition input.
void updatePitchFactor(SynthModule* m) { m->u.inst.pitchFactor = pow2(m->inputs[1]->output * pair(128.0 / 12.0)); }

void runInstrument(Item& it, int n, uint32_t lastTick, bool conesDone, bool control, LastVoice* last) {
    SynthModule* m = it.m;
    InstrumentState* st = static_cast<InstrumentState*>(m->state);
    InstrumentPlan& plan = *it.instrument;
    instrumentRunHead(m, n);
    if (control) updatePitchFactor(m);  // no notes queued: nothing else of the control part acts
    if (st->activeCount > 0) last->first = &st->slots[st->activeList[0]];
    for (int32_t j = 0; j < st->activeCount; ++j) {
        int32_t slot = st->activeList[j];
        VoiceSlot& v = st->slots[slot];
        const VoicePlan& p = plan.voices[slot];
        synth.currentVoice = &v;
        if (conesDone) {
            // Its draws end with the voice: later frames have none to read.
            int32_t frames = plan.end[slot] < n ? plan.end[slot] + 1 : n;
            runSteps(p, frames, lastTick, 0, control);
        } else {
            runSteps(p, n, lastTick, -1, control);
            plan.end[slot] = voiceEnd(v.instance, n);
        }
    }
    bool ends = false;
    for (int32_t j = 0; j < st->activeCount; ++j) ends |= plan.end[st->activeList[j]] < n;
    if (st->activeCount == 0) {
        // Without voices the mix is 0 in every frame: the run holds it from the last time.
        if (!plan.runSilent) {
            for (Pair& p : m->run) p = pair(0.0);
            plan.runSilent = true;
        }
    } else {
        plan.runSilent = false;
    }
    if (!ends && st->activeCount == 0) {
        m->output = m->run[n - 1];
        m->activity = pair(st->heldCount > 0 ? 1.0 : 0.0);
        m->lastTick = lastTick;
        return;
    }
    if (!ends) {
        // No voice ends: each frame's sum in the protocol's order, from the last listed voice.
        const int32_t top = st->activeCount - 1;
        sumOfRuns(m->run, st->activeCount,
                  [st, top](int j) { return st->slots[st->activeList[top - j]].instance->run; }, n);
        for (int32_t j = 0; j < st->activeCount; ++j) st->slots[st->activeList[j]].trigger = pair(0.0);
        if (st->activeCount > 0) {
            last->frame = n - 1;
            last->voice = &st->slots[st->activeList[0]];
        }
        m->output = m->run[n - 1];
        m->activity = pair(st->heldCount > 0 ? 1.0 : 0.0);
        m->lastTick = lastTick;
        return;
    }
    // The protocol's mix: voices from the last listed to the first, ended ones released.
    for (int f = 0; f < n; ++f) {
        Pair out = pair(0.0);
        for (int32_t j = st->activeCount - 1; j >= 0; --j) {
            int32_t slot = st->activeList[j];
            VoiceSlot& v = st->slots[slot];
            if (f >= last->frame) {
                last->frame = f;
                last->voice = &v;
            }
            out += v.instance->run[f];
            v.trigger = pair(0.0);
            if (plan.end[slot] == f) retireVoice(st, j);
        }
        m->run[f] = out;
    }
    m->output = m->run[n - 1];
    m->activity = pair(st->heldCount > 0 ? 1.0 : 0.0);
    m->lastTick = lastTick;
}

// Evaluates the next n frames into out, at most up to the next control frame: from a control
// frame (control: its control parts first) or from a frame after one; false, with nothing
// changed, when the run cannot be taken.
bool runScheduled(int n, float* out, bool control) {
    if (!runPossible(n, control)) return false;
    const uint32_t lastTick = synth.sampleClock + uint32_t(n) - 1;
    VoiceSlot* const voiceBefore = synth.currentVoice;
    bool draws = schedule.draws;
    for (Item* item : schedule.instruments) {
        Item& it = *item;
        SynthModule* m = it.m;
        InstrumentState* st = static_cast<InstrumentState*>(m->state);
        if (st->activeCount == 0) continue;
        if (control) updatePitchFactor(m);  // a constant transposition: the same as in the mix
        const Pair transpose = m->inputs[1]->output;
        for (int32_t j = 0; j < st->activeCount; ++j) {
            VoiceSlot& v = st->slots[st->activeList[j]];
            // What the protocol sets before each of the voice's frames: the same in every one.
            v.keyTransposed = v.key + transpose;
            v.increment = v.baseIncrement * m->u.inst.pitchFactor;
            it.instrument->end[st->activeList[j]] = n;
        }
        draws |= voiceDraws(*it.instrument, st);
    }
    if (draws) {
        for (Item* item : schedule.instruments) {
            Item& it = *item;
            InstrumentState* st = static_cast<InstrumentState*>(it.m->state);
            if (!voiceDraws(*it.instrument, st)) continue;
            for (int32_t j = 0; j < st->activeCount; ++j) {
                int32_t slot = st->activeList[j];
                synth.currentVoice = &st->slots[slot];
                runSteps(it.instrument->voices[slot], n, lastTick, 1, control);
                it.instrument->end[slot] = coneEnd(st->slots[slot].instance, n);
            }
        }
        layOutDraws(n);
    }
    LastVoice last;
    // On a control frame a shared module's control part may read the voice evaluated last.
    synth.currentVoice = voiceBefore;
    for (size_t i = 0; i < schedule.items.size(); ++i) {
        Item& it = schedule.items[i];
        if (it.type == ItemStep) {
            if (control && it.control) runControl(it.m, it.control, it.reads, n);
            it.kernel(it.m, n);
            it.m->lastTick = lastTick;
        } else if (it.type == ItemInstrument) {
            InstrumentState* st = static_cast<InstrumentState*>(it.m->state);
            LastVoice mine;
            VoiceSlot* const voiceNow = synth.currentVoice;
            runInstrument(it, n, lastTick, draws && voiceDraws(*it.instrument, st), control, &mine);
            if (mine.voice && mine.frame >= last.frame) last = mine;
            // Control parts later in the list read the voice of the control frame, the first.
            synth.currentVoice = mine.first ? mine.first : voiceNow;
        }
    }
    // The voice the protocol evaluated last.
    synth.currentVoice = last.voice ? last.voice : voiceBefore;
    const SynthModule* root = synth.modules[kRootWord];
    for (int f = 0; f < n; ++f) {
        out[2 * f] = float(root->run[f].l);
        out[2 * f + 1] = float(root->run[f].r);
    }
    synth.sampleClock += uint32_t(n);
    synth.scheduledFrames += uint64_t(n);
    return true;
}

// The frames of the next n before an instrument's arpeggio steps (n when none does; -1 when
// the graph takes no runs).
int32_t framesBeforeArpeggioStep(int32_t n) {
    if (!scheduleCurrent()) buildSchedule();
    if (!schedule.usable) return -1;
    for (const Item* it : schedule.instruments) n = arpeggioQuietFrames(it->m, n);
    return n;
}

void renderByProtocol(float* out, int32_t frames) {
    SynthModule* root = synth.modules[kRootWord];
    for (int32_t k = 0; k < frames; ++k) {
        evaluate(root);
        out[2 * k] = float(root->output.l);
        out[2 * k + 1] = float(root->output.r);
        ++synth.sampleClock;
    }
}

}  // namespace

void renderTickScheduled(float* out, int32_t n) {
    SynthModule* root = synth.modules[kRootWord];
    for (int32_t i = 0; i < n;) {
        // A control frame and the frames up to the next one as one run where no notes are
        // queued and no arpeggio step falls inside.
        if (isControlFrame()) {
            int32_t span = n - i < kRunFrames ? n - i : kRunFrames;
            if (span > 1 && runScheduled(span, out + 2 * i, true)) {
                i += span;
                continue;
            }
        }
        // Else a control frame alone, from the lists where no notes are queued; by the protocol
        // otherwise, and on a tick's first frame that is no control frame.
        if (!isControlFrame() || !runScheduled(1, out + 2 * i, true)) {
            evaluate(root);
            out[2 * i] = float(root->output.l);
            out[2 * i + 1] = float(root->output.r);
            ++synth.sampleClock;
        }
        ++i;
        int32_t span = int32_t((1u - synth.sampleClock) & 15u);  // frames before the next control frame
        if (span > n - i) span = n - i;
        if (span == 0) continue;
        for (int32_t end = i + span; i < end;) {
            if (runScheduled(end - i, out + 2 * i, false)) {
                i = end;
                continue;
            }
            // An arpeggio step inside: the frames before it from the lists, the step's frame by
            // the protocol, then the rest again; anything else keeps the rest on the protocol.
            int32_t quiet = framesBeforeArpeggioStep(end - i);
            bool step = quiet >= 0 && quiet < end - i && (quiet == 0 || runScheduled(quiet, out + 2 * i, false));
            if (step) i += quiet;
            int32_t frames = step ? 1 : end - i;
            renderByProtocol(out + 2 * i, frames);
            i += frames;
        }
    }
}

void resetSchedule() {
    schedule = Schedule();
    instrumentPlans.clear();
    walkStamp = 0;
    sharedStamp = 0;
}
