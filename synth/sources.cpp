// Sound sources and modulators: oscillator, LFO, envelope, noise, the sample players and the
// trigger generators.
#include <cmath>

#include "synth/lanes.h"
#include "synth/synth.h"

// The result lies in [0, 1) for negative x too: -0.25 gives 0.75.
static inline double frac(double x) { return x - floorD(x); }
// A NaN in a fails the comparison and yields b, here and in maxD, so maxD(x, 0.0) turns a NaN into
// 0. Swapping the arguments would let it through.
static inline double minD(double a, double b) { return a < b ? a : b; }
static inline double maxD(double a, double b) { return a > b ? a : b; }
static inline double lane(const Pair& p, int k) { return k == 0 ? p.l : p.r; }
static inline double& lane(Pair& p, int k) { return k == 0 ? p.l : p.r; }

// ---- waveform step --------------------------------------------------------------------------------

static double wave3(double x, double w) {
    // Rises from -1 to 1 over [0, w] and falls back over the rest: with w = 0.25 it crosses 0 at x
    // = 0.125 and at x = 0.625. The caller keeps w at least one increment away from 0 and 1, so
    // neither division meets a zero while the increment is positive and below a half.
    return x <= w ? 2.0 * x / w - 1.0 : 2.0 * (1.0 - x) / (1.0 - w) - 1.0;
}
static double wave4(double x, double w, double inc) {
    // A pulse whose edges are ramps one increment long instead of jumps: with inc = 0.01 the value
    // climbs from -1 to 1 between x = 0 and x = 0.01, and falls likewise after w.
    double r = 1.0 / inc;
    double v = x <= w ? minD(1.0, 2.0 * x * r - 1.0) : maxD(-1.0, 2.0 * (w - x) * r + 1.0);
    // The pulse alone averages 2w - 1 over a cycle, so this shift centres it on zero: at w = 0.25
    // the average is -0.5 and 0.5 is added.
    return v + (1.0 - 2.0 * w);
}

// Waveforms 0 to 6 (and the undefined ones, 9 and up) at phase x of one lane.
template <int W> static inline double waveValue(double x, double inc, double p, double off) {
    // The increment is applied last, so it wins if the two limits cross, which happens once inc
    // exceeds a half.
    double w = maxD(inc, minD(1.0 - inc, p));
    switch (W) {
        case 0: {
            // One whole sine is squeezed into the first d of the cycle and the rest is silent; a
            // shape of 1 or more gives a plain sine.
            double d = maxD(inc, minD(1.0, p));
            return x < d ? fastSin(kTwoPiD * x / d) : 0.0;
        }
        // The shape only picks the direction here: rising from a half up, falling below.
        case 1: return w >= 0.5 ? 2.0 * x - 1.0 : 1.0 - 2.0 * x;
        case 2: return x < w ? 1.0 : -1.0;
        case 3: return wave3(x, w);
        case 4: return wave4(x, w, inc);
        // x already contains the offset, so taking it away again gives the bare phase: the two
        // copies stand off apart. They are added without scaling, so the peak can reach 2.
        case 5: return wave3(x, w) + wave3(frac(x - off), w);
        case 6: return wave4(x, w, inc) + wave4(frac(x - off), w, inc);
        default: return 0.0;
    }
}

// waveValue on both lanes at once.
// One division: each lane divides the numerator of its side by that side's denominator (twice
// the chosen side is the chosen side of the doubled ones: doubling is exact).
static inline Lanes wave3L(Lanes x, Lanes w) {
    // The comparison yields a mask per lane and both sides are worked out, as the two lanes may
    // sit on different slopes.
    Lanes rising = lessEqual(x, w);
    Lanes side = select(rising, x, lanes(1.0) - x);
    return (side + side) / select(rising, w, lanes(1.0) - w) - lanes(1.0);
}
static inline Lanes wave4L(Lanes x, Lanes w, Lanes inc) {
    Lanes r = lanes(1.0) / inc;
    Lanes v = select(lessEqual(x, w), minL(lanes(1.0), lanes(2.0) * x * r - lanes(1.0)),
                     maxL(lanes(-1.0), lanes(2.0) * (w - x) * r + lanes(1.0)));
    return v + (lanes(1.0) - lanes(2.0) * w);
}
template <int W> static inline Lanes waveValueL(Lanes x, Lanes inc, Lanes p, Lanes off) {
    // The clamps and formulas must stay the same as waveValue's, because a module may be evaluated
    // frame by frame at one time and as a run at another, carrying its phase across.
    Lanes w = maxL(inc, minL(lanes(1.0) - inc, p));
    switch (W) {
        case 0: {
            Lanes d = maxL(inc, minL(lanes(1.0), p));
            Lanes angle = lanes(kTwoPiD) * x;
            // Full width: dividing by 1 changes nothing (no subnormals under the render register).
            if (_mm_movemask_pd(_mm_cmpeq_pd(d, lanes(1.0))) != 3) angle = angle / d;
            // Where x < d the angle is below 2 pi; the other lanes' sines are not used.
            return select(less(x, d), fastSinInRangeL(angle), lanes(0.0));
        }
        case 1: return select(greaterEqual(w, lanes(0.5)), lanes(2.0) * x - lanes(1.0), lanes(1.0) - lanes(2.0) * x);
        case 2: return select(less(x, w), lanes(1.0), lanes(-1.0));
        case 3: return wave3L(x, w);
        case 4: return wave4L(x, w, inc);
        case 5: return wave3L(x, w) + wave3L(fracL(x - off), w);
        case 6: return wave4L(x, w, inc) + wave4L(fracL(x - off), w, inc);
        default: return lanes(0.0);
    }
}

// One sub-oscillator, both lanes. Writes the restart mask into activity.
template <class In>
static Pair waveformStep(SynthModule* m, In in, SubOscillator& o, int waveform, Pair linearInc, Pair keyInc,
                         Pair pw, Pair off) {
    Pair value;
    bool restarted[2];
    double xs[2], incs[2];
    for (int k = 0; k < 2; ++k) {
        // The value is taken at the phase before this frame's advance. The phase itself is never
        // wrapped, only its fraction is, so it grows for as long as the voice plays; phaseInRange
        // exists for that reason.
        double x = frac(lane(off, k) + lane(o.phase, k));
        // With a positive increment a smaller x means the cycle began again: 0.98 followed by 0.03
        // is a restart. An offset that moves backwards can cause one as well.
        restarted[k] = x < lane(o.lastPhase, k);
        lane(m->activity, k) = restarted[k] ? 1.0 : 0.0;
        lane(o.lastPhase, k) = x;
        double inc = lane(linearInc, k) + lane(keyInc, k);
        lane(o.phase, k) += inc;
        xs[k] = x;
        incs[k] = inc;
    }
    Pair noise = pair(0.0);
    // One draw serves both lanes, and it is made only when a lane restarts. How many draws a
    // stretch of frames takes is thus known only after stepping through it, which is why these two
    // waveforms have no run kernel.
    if ((waveform == 7 || waveform == 8) && (restarted[0] || restarted[1])) noise = in.draw();
    for (int k = 0; k < 2; ++k) {
        double x = xs[k], inc = incs[k], p = lane(pw, k);
        double v = 0.0;
        switch (waveform) {
            case 0: v = waveValue<0>(x, inc, p, lane(off, k)); break;
            case 1: v = waveValue<1>(x, inc, p, lane(off, k)); break;
            case 2: v = waveValue<2>(x, inc, p, lane(off, k)); break;
            case 3: v = waveValue<3>(x, inc, p, lane(off, k)); break;
            case 4: v = waveValue<4>(x, inc, p, lane(off, k)); break;
            case 5: v = waveValue<5>(x, inc, p, lane(off, k)); break;
            case 6: v = waveValue<6>(x, inc, p, lane(off, k)); break;
            case 7:
                // The held value is a whole number, so a whole number of sine cycles fits into
                // each period and it ends where the next begins. With p = 0.5 and a noise value of
                // 0 the new one is floor(0.25 * 440) = 110, giving 111 cycles. It is replaced
                // after use, so it first sounds one frame after the restart.
                v = fastSin(kTwoPiD * x * (lane(o.heldValue, k) + 1.0));
                if (restarted[k]) lane(o.heldValue, k) = floorD(p * p * 440.0 * (lane(noise, k) + 1.0));
                break;
            case 8: {
                // The old target becomes the start and the draw the new target, before either is
                // read, so the glide goes on from the value last aimed at.
                if (restarted[k]) {
                    lane(o.heldValue, k) = lane(o.targetValue, k);
                    lane(o.targetValue, k) = lane(noise, k);
                }
                double h = lane(o.heldValue, k), t = lane(o.targetValue, k);
                double cs = fastCos(kPiD * x);
                // The cosine term runs from 0 to 1 as x goes from 0 to 1. A shape of 1 glides over
                // the whole cycle, a shape of 0 jumps straight to the target.
                v = x < p ? h + (t - h) * (1.0 - cs) / 2.0 : t;
                break;
            }
            default: v = 0.0; break;
        }
        lane(value, k) = v;
    }
    return value;
}

// ---- Oscillator (7) ---------------------------------------------------------------------------------

static void oscillatorControl(SynthModule* m) {
    OscillatorState& s = m->u.osc;
    uint16_t P = param(m);
    // With this bit the pitch follows the key. The scale makes a full input of 1.0 worth 128
    // semitones, so 12/128 on input 3 is an exponent of 1, one octave; input 4 is a hundred times
    // finer, 1.28 semitones at full. Without the bit only the linear input on 0 moves the phase.
    if (P & 0x800) {
        s.keyInc = pow2((in(m, 4) * pair(0.01) + in(m, 3)) * pair(128.0 / 12.0)) *
                   synth.currentVoice->increment;
    } else {
        s.keyInc = pair(0.0);
    }
    // This runs on the first control frame of a fresh state only; later ones must not move the
    // phases of a sounding voice.
    if (s.initialised.l == 0.0) {
        s.initialised = pair(1.0);
        if (P & 0x1000) {
            // All seven are drawn, whatever the unison setting, so the number of draws does not
            // depend on it. The absolute value makes each a phase that is not negative, and the
            // raw draw stays as the first target for waveform 8.
            for (int k = 0; k < 7; ++k) {
                s.sub[k].targetValue = noise2();
                s.sub[k].phase = {std::fabs(s.sub[k].targetValue.l), std::fabs(s.sub[k].targetValue.r)};
            }
        }
    }
}

template <class In> static void oscillatorFrame(SynthModule* m, In in) {
    OscillatorState& s = m->u.osc;
    uint16_t P = param(m);
    int waveform = P & 0xFF;
    int unison = (P >> 8) & 7;
    // The field can hold 7, but there are only seven sub-oscillators, numbered 0 to 6.
    if (unison > 6) unison = 6;
    // An input of 1.0 means half a cycle per frame, the highest frequency that can be represented.
    s.linearInc = in(0) * pair(0.5);
    const Pair savedKeyInc = s.keyInc;
    Pair sum = pair(0.0);
    for (int k = 0; k <= unison; ++k) {
        // The detuning compounds from one sub-oscillator to the next, about 7 cents down each
        // time, so the seventh runs at roughly 0.976 of the first one's key increment. The linear
        // increment is not detuned.
        if (k >= 1) s.keyInc = s.keyInc * pair(0.9958826236582974);
        sum += waveformStep(m, in, s.sub[k], waveform, s.linearInc, s.keyInc, in(2), in(1));
    }
    // The key increment is worked out in oscillatorControl only; left detuned, it would sink
    // further with every frame until the next control frame.
    s.keyInc = savedKeyInc;
    m->output = sum * in(5);
}

// A run of waveform W (not 7 or 8, which draw): sub-oscillator by sub-oscillator, both lanes
// at once, with the same operations per frame as oscillatorFrame.
// Whether x = offset + phase stays inside floorD's fast range for a whole run: offset and
// increments bounded with a wide margin (a NaN fails every bound).
static inline bool phaseInRange(double maxOffset, Pair phase, double maxIncrement) {
    auto small = [](double v, double bound) { return v < bound && v > -bound; };
    return maxOffset < 5.0e8 && small(phase.l, 1.0e9) && small(phase.r, 1.0e9) && maxIncrement < 1.0e6;
}
// The larger magnitude of a pair's lanes; 1e300 for a NaN.
static inline double magnitude(const Pair& p) {
    double l = p.l < 0.0 ? -p.l : p.l, r = p.r < 0.0 ? -p.r : p.r;
    // Written as a negated test because a NaN fails both comparisons and must end up here, along
    // with infinity.
    if (!(l < 1e300 && r < 1e300)) return 1e300;
    return l > r ? l : r;
}
// A bound on an input's magnitude over a run: its value where it is a constant, else none.
static inline double runBound(const SynthModule* input) {
    // The 1e300 for a changing input fails phaseInRange, so a modulated frequency or offset sends
    // an oscillator to the loop with the full-range fraction.
    return input->kind == KindConstant ? magnitude(input->output) : 1e300;
}

// One sub-oscillator's run, added into sum; its restarts into activity unless null.
template <int W, bool InRange>
static void subOscillatorRun(SubOscillator& o, Lanes key, const Pair* off, const Pair* pw, const Pair* linear,
                             Pair* sum, Pair* activity, int n) {
    // Phase and last phase live in locals for the whole run and go back to the state once, at the
    // end.
    Lanes phase = lanes(o.phase), last = lanes(o.lastPhase);
    for (int f = 0; f < n; ++f) {
        Lanes offset = lanes(off[f]);
        Lanes x = InRange ? fracInRangeL(offset + phase) : fracL(offset + phase);
        Lanes restarted = less(x, last);
        last = x;
        Lanes inc = lanes(linear[f]) + key;
        phase = phase + inc;
        store(sum[f], lanes(sum[f]) + waveValueL<W>(x, inc, lanes(pw[f]), offset));
        // The mask is all ones or all zeros per lane; combined with the bits of 1.0 it gives
        // exactly 1.0 or 0.0.
        if (activity) store(activity[f], _mm_and_pd(restarted, lanes(1.0)));
    }
    store(o.phase, phase);
    store(o.lastPhase, last);
}

// The same where the increment holds one value over the run (its first frame's), and the shape
// too where FixedShape, so that what the waveform derives from them is worked out once; the
// phase stays in range. Where Plain the offset is a constant zero and neither the phase nor the
// increment is negative: x is the phase itself, whose floor is its truncation.
template <int W, bool Activity, bool FixedShape, bool Plain>
static void steadySubOscillatorRun(SubOscillator& o, Lanes inc, const Pair* off, const Pair* pw, Pair* sum,
                                   Pair* activity, int n) {
    Lanes phase = lanes(o.phase), last = lanes(o.lastPhase);
    const Lanes shape = lanes(pw[0]);
    for (int f = 0; f < n; ++f) {
        Lanes offset = Plain ? lanes(0.0) : lanes(off[f]);
        // Truncation equals the floor only from zero up: 3.75 - 3 = 0.75. It goes through a 32-bit
        // integer, whose limit is about 2.147e9; phaseInRange starts the run below 1e9 with
        // increments below 1e6, which leaves room for over 1100 frames.
        Lanes x = Plain ? phase - _mm_cvtepi32_pd(_mm_cvttpd_epi32(phase)) : fracInRangeL(offset + phase);
        if (Activity) store(activity[f], _mm_and_pd(less(x, last), lanes(1.0)));
        last = x;
        phase = phase + inc;
        store(sum[f], lanes(sum[f]) + waveValueL<W>(x, inc, FixedShape ? shape : lanes(pw[f]), offset));
    }
    store(o.phase, phase);
    store(o.lastPhase, last);
}

// Turns the run-time choice of plain into a template argument, so the loop over the frames carries
// no test for it.
template <int W, bool Activity, bool FixedShape>
static void steadySubOscillatorRunOf(bool plain, SubOscillator& o, Lanes inc, const Pair* off, const Pair* pw,
                                     Pair* sum, Pair* activity, int n) {
    if (plain)
        steadySubOscillatorRun<W, Activity, FixedShape, true>(o, inc, off, pw, sum, activity, n);
    else
        steadySubOscillatorRun<W, Activity, FixedShape, false>(o, inc, off, pw, sum, activity, n);
}

static inline bool notNegative(const Pair& p) { return p.l >= 0.0 && p.r >= 0.0; }

template <int W> static void oscillatorRunOf(SynthModule* m, int n) {
    // Gives the same output and end state as n calls of oscillatorFrame, but with the loops
    // swapped: each sub-oscillator runs through all frames before the next one starts. The runs of
    // inputs 0, 1, 2 and 5 must be filled beforehand, and n must lie between 1 and kRunFrames.
    OscillatorState& s = m->u.osc;
    int unison = (param(m) >> 8) & 7;
    if (unison > 6) unison = 6;
    const Pair* freq = m->inputs[0]->run;
    const Pair* off = m->inputs[1]->run;
    const Pair* pw = m->inputs[2]->run;
    const Pair* gain = m->inputs[5]->run;
    Pair linear[kRunFrames], sum[kRunFrames];
    for (int f = 0; f < n; ++f) {
        linear[f] = freq[f] * pair(0.5);
        sum[f] = pair(0.0);
    }
    // The waveforms that read the offset themselves take the general loop.
    const bool steady = W <= 4 && uniformRun(linear, n), fixedShape = steady && uniformRun(pw, n);
    const SynthModule* offset = m->inputs[1];
    const bool zeroOffset = offset->kind == KindConstant && offset->output.l == 0.0 && offset->output.r == 0.0;
    // The detuning works on this copy, so there is nothing to restore at the end.
    Pair keyInc = s.keyInc;
    const double maxOffset = runBound(m->inputs[1]), maxLinear = runBound(m->inputs[0]) * 0.5;
    for (int k = 0; k <= unison; ++k) {
        if (k >= 1) keyInc = keyInc * pair(0.9958826236582974);
        SubOscillator& o = s.sub[k];
        // In oscillatorFrame each sub-oscillator overwrites the restart mask and the last one's
        // stays. Only that one needs to write it here.
        Pair* activity = k == unison ? m->runActivity : nullptr;
        // Checked for each sub-oscillator, since each has its own phase and a smaller increment
        // than the one before. Constant frequency and offset inputs are needed to pass at all.
        if (!phaseInRange(maxOffset, o.phase, maxLinear + magnitude(keyInc))) {
            subOscillatorRun<W, false>(o, lanes(keyInc), off, pw, linear, sum, activity, n);
        } else if (!steady) {
            subOscillatorRun<W, true>(o, lanes(keyInc), off, pw, linear, sum, activity, n);
        } else {
            Pair inc;
            // The first frame's linear increment stands for all of them, as steady is set only
            // when the run is uniform.
            store(inc, lanes(linear[0]) + lanes(keyInc));
            // A negative increment could carry the phase below zero in the middle of the run,
            // where truncation and floor part, so both signs are checked.
            const bool plain = zeroOffset && notNegative(o.phase) && notNegative(inc);
            if (fixedShape && activity)
                steadySubOscillatorRunOf<W, true, true>(plain, o, lanes(inc), off, pw, sum, activity, n);
            else if (fixedShape)
                steadySubOscillatorRunOf<W, false, true>(plain, o, lanes(inc), off, pw, sum, activity, n);
            else if (activity)
                steadySubOscillatorRunOf<W, true, false>(plain, o, lanes(inc), off, pw, sum, activity, n);
            else
                steadySubOscillatorRunOf<W, false, false>(plain, o, lanes(inc), off, pw, sum, activity, n);
        }
    }
    for (int f = 0; f < n; ++f) m->run[f] = sum[f] * gain[f];
    // The last frame's values go where single-frame evaluation leaves them, so a reader, or a
    // frame evaluated after this run, finds the same state either way.
    s.linearInc = linear[n - 1];
    m->output = m->run[n - 1];
    m->activity = m->runActivity[n - 1];
}

static void oscillatorRun(SynthModule* m, int n) {
    switch (param(m) & 0xFF) {
        case 0: oscillatorRunOf<0>(m, n); break;
        case 1: oscillatorRunOf<1>(m, n); break;
        case 2: oscillatorRunOf<2>(m, n); break;
        case 3: oscillatorRunOf<3>(m, n); break;
        case 4: oscillatorRunOf<4>(m, n); break;
        case 5: oscillatorRunOf<5>(m, n); break;
        case 6: oscillatorRunOf<6>(m, n); break;
        default: oscillatorRunOf<9>(m, n); break;  // 7 and 8 are never run (they draw)
    }
}

// ---- Lfo (6) ----------------------------------------------------------------------------------------

static void lfoControl(SynthModule* m) {
    LfoState& s = m->u.lfo;
    uint16_t P = param(m);
    for (int k = 0; k < 2; ++k) {
        double x = lane(in(m, 0), k);
        // Tempo-locked rate: at x = 0.5 the factor is 1 and a tempo of 120 gives 120 / (60 *
        // 44100), one cycle in 22050 frames. Each 12/128 above or below that shifts the exponent
        // by 1.
        if (P & 0x800) {
            lane(s.rate, k) = pow2((x - 0.5) * 128.0 / 12.0) * lane(synth.tempoPair, k) / (60.0 * 44100.0);
        } else {
            double r = maxD(x, 0.0);
            // The fifth power gives slow rates most of the input's travel: 1.0 means 0.001 cycles
            // per frame, 0.5 only about 0.000031. Negative inputs are cut to 0, which stops the
            // phase.
            lane(s.rate, k) = r * r * r * r * r * 0.001;
        }
    }
    if (s.initialised.l == 0.0) {
        s.initialised = pair(1.0);
        // Drawn whatever the waveform is, so that waveform 8 has somewhere to glide on its first
        // cycle.
        s.sub.targetValue = noise2();
    }
}

template <class In> static void lfoFrame(SynthModule* m, In in) {
    LfoState& s = m->u.lfo;
    uint16_t P = param(m);
    // The rate takes the place of the key increment and the linear one is zero, so the
    // oscillator's waveform code serves unchanged.
    Pair v = waveformStep(m, in, s.sub, P & 0xFF, pair(0.0), s.rate, in(2), in(1));
    // Bit 0x200 keeps the signed range. Otherwise -1 to 1 is mapped to 0 to 1, or with bit 0x100
    // to -1 to 0: a value of 0.5 becomes 0.75 or -0.25.
    if (!(P & 0x200)) v = P & 0x100 ? (v - pair(1.0)) * pair(0.5) : (v + pair(1.0)) * pair(0.5);
    m->output = v * in(3);
}

// A run of waveform W (not 7 or 8), both lanes at once, with lfoFrame's operations per frame.
template <int W> static void lfoRunOf(SynthModule* m, int n) {
    LfoState& s = m->u.lfo;
    const uint16_t P = param(m);
    const Pair* off = m->inputs[1]->run;
    const Pair* pw = m->inputs[2]->run;
    const Pair* gain = m->inputs[3]->run;
    // There is a single sub-oscillator and the rate was fixed by lfoControl, so its increment is
    // the same in every frame of the run.
    Lanes phase = lanes(s.sub.phase), last = lanes(s.sub.lastPhase), key = lanes(s.rate);
    const bool inRange = phaseInRange(runBound(m->inputs[1]), s.sub.phase, magnitude(s.rate));
    for (int f = 0; f < n; ++f) {
        Lanes offset = lanes(off[f]);
        Lanes x = inRange ? fracInRangeL(offset + phase) : fracL(offset + phase);
        Lanes restarted = less(x, last);
        last = x;
        Lanes inc = lanes(0.0) + key;  // no linear increment
        phase = phase + inc;
        Pair v;
        store(v, waveValueL<W>(x, inc, lanes(pw[f]), offset));
        if (!(P & 0x200)) v = P & 0x100 ? (v - pair(1.0)) * pair(0.5) : (v + pair(1.0)) * pair(0.5);
        m->run[f] = v * gain[f];
        store(m->runActivity[f], _mm_and_pd(restarted, lanes(1.0)));
    }
    store(s.sub.phase, phase);
    store(s.sub.lastPhase, last);
    m->output = m->run[n - 1];
    m->activity = m->runActivity[n - 1];
}

static void lfoRun(SynthModule* m, int n) {
    switch (param(m) & 0xFF) {
        case 0: lfoRunOf<0>(m, n); break;
        case 1: lfoRunOf<1>(m, n); break;
        case 2: lfoRunOf<2>(m, n); break;
        case 3: lfoRunOf<3>(m, n); break;
        case 4: lfoRunOf<4>(m, n); break;
        case 5: lfoRunOf<5>(m, n); break;
        case 6: lfoRunOf<6>(m, n); break;
        default: lfoRunOf<9>(m, n); break;  // 7 and 8 are never run (they draw)
    }
}

// ---- Envelope (5) -----------------------------------------------------------------------------------

enum EnvelopeStage { StageIdle, StageAttack, StageDecay, StageSustain, StageRelease };

static double envelopeRate(double t) {
    // The result is the share of a full sweep covered per frame, the inverse of its length in
    // frames: 1 for t = 0, a sweep of one frame, and 1/418382.75 for t = 1, about 9.5 seconds at
    // 44100 frames per second. The cube leaves fine control over short times.
    t = maxD(t, 0.0);
    return 1.0 / (1.0 + t * t * t * 418381.75);
}

static void envelopeControl(SynthModule* m) {
    uint16_t P = param(m);
    // With bit 0x80 the gain is exponential: 0.75 gives an exponent of 0 and each 6/128 above it
    // adds 1, a doubling. Otherwise the input is the gain itself.
    m->u.env.gain = P & 0x80 ? pow2((in(m, 4) - pair(0.75)) * pair(128.0 / 6.0)) : in(m, 4);
}

// One decaying lane's frame: the level falls towards the sustain level sk, and there sustains.
static inline void decayLane(EnvelopeState& e, int k, double sk, bool exponential) {
    if (exponential) {
        // The product falls from 1 towards 0 and places the level between the sustain level and 1.
        // It is kept apart from the level, so a sustain input that moves during the decay is
        // followed at once.
        e.decayProduct[k] *= e.multiplier[k];
        e.level[k] = sk + (1.0 - sk) * e.decayProduct[k];
    } else {
        e.level[k] = maxD(e.level[k] - e.step[k], sk);
    }
    // The exponential fall only nears its goal, so a margin of 1/65536 ends the decay.
    if (e.level[k] <= sk + 1.0 / 65536.0) e.stage[k] = StageSustain;
}

// One attacking lane's frame: the level rises to 1, and there the decay (time input decay) starts.
static inline void attackLane(EnvelopeState& e, int k, double sk, double decay) {
    e.level[k] = minD(e.level[k] + e.step[k], 1.0);
    if (e.level[k] >= 1.0) {
        // The decay's constants are fixed at the peak, for both shapes. The linear step covers 1 -
        // sk in 1/r frames; in the same time the multiplier, applied 1/r times, shrinks the
        // product by the factor 2^10 = 1024.
        double r = envelopeRate(decay);
        e.stage[k] = StageDecay;
        e.step[k] = (1.0 - sk) * r;
        e.multiplier[k] = pow2(-10.0 * r);
        e.decayProduct[k] = 1.0;
    }
}

// One frame on the state e (the module's, or a run's copy of it).
template <class In>
static inline void envelopeStep(EnvelopeState& e, bool exponential, const VoiceSlot* v, In in, Pair& output,
                                Pair& activity) {
    for (int k = 0; k < 2; ++k) {
        // A trigger restarts the attack from zero whatever the stage was, and the attack time is
        // read in this frame only.
        if (lane(v->trigger, k) >= 0.5) {
            e.stage[k] = StageAttack;
            e.level[k] = 0.0;
            e.step[k] = envelopeRate(lane(in(0), k));
        }
        // The gate is looked at after the trigger, so a trigger under a low gate goes straight
        // into release at level 0.
        bool gateLow = lane(v->gate, k) < 0.5;
        if (e.stage[k] != StageRelease && gateLow) {
            e.stage[k] = StageRelease;
            double r = envelopeRate(lane(in(3), k));
            // The step is a share of the level at this moment, so a linear release takes 1/r
            // frames from any height: from 0.5 with r = 0.01 it falls by 0.005 per frame.
            e.step[k] = e.level[k] * r;
            e.multiplier[k] = pow2(-10.0 * r);
        }
        // Release moves only while the gate is low. If the gate comes back without a trigger, the
        // lane stays in release and keeps its level.
        if (gateLow) e.level[k] = exponential ? e.multiplier[k] * e.level[k] : maxD(e.level[k] - e.step[k], 0.0);
    }
    const Pair s = {maxD(in(2).l, 0.0), maxD(in(2).r, 0.0)};
    // Sustain follows its input only once both lanes are there; a lane that arrives first keeps
    // its last level until the other joins it.
    if (e.stage[0] == StageSustain && e.stage[1] == StageSustain) {
        e.level[0] = s.l;
        e.level[1] = s.r;
    } else {
        for (int k = 0; k < 2; ++k) {
            double sk = lane(s, k);
            if (e.stage[k] == StageDecay) decayLane(e, k, sk, exponential);
        }
        // The attacks come after the decays, so a lane that peaks here puts out its full level
        // once and takes its first decay step in the next frame.
        for (int k = 0; k < 2; ++k)
            if (e.stage[k] == StageAttack) attackLane(e, k, lane(s, k), lane(in(1), k));
    }
    for (int k = 0; k < 2; ++k) {
        // An attack counts as active even while its level is still below the threshold.
        lane(activity, k) = e.level[k] > 1.0 / 65536.0 || e.stage[k] == StageAttack ? 1.0 : 0.0;
        lane(output, k) = lane(e.gain, k) * e.level[k];
    }
}

template <class In> static void envelopeFrame(SynthModule* m, In in) {
    envelopeStep(m->u.env, (param(m) & 0x40) != 0, synth.currentVoice, in, m->output, m->activity);
}

// In a run the trigger is 0 and the gate does not change, so two states last the whole run:
// both lanes sustaining with the gate up (the level is the sustain input), or both releasing
// (the level only falls); two more, both attacking or both decaying with the gate up, last until
// a lane reaches 1 or its sustain level. Their frames are envelopeStep's with the branches that cannot be taken left
// out; every other state, and the frames after a decay ends, take envelopeStep itself.
static bool envelopeHolds(const EnvelopeState& e, const VoiceSlot* v, int stage, bool gateLow) {
    return v->trigger.l < 0.5 && v->trigger.r < 0.5 && (v->gate.l < 0.5) == gateLow &&
           (v->gate.r < 0.5) == gateLow && e.stage[0] == stage && e.stage[1] == stage;
}

static void envelopeRun(SynthModule* m, int n) {
    // The loops below work on this copy; the module sees the result only through the store at the
    // end, which every branch must reach.
    EnvelopeState e = m->u.env;
    const bool exponential = (param(m) & 0x40) != 0;
    const VoiceSlot* v = synth.currentVoice;
    const Lanes gain = lanes(e.gain), audible = lanes(1.0 / 65536.0);
    if (envelopeHolds(e, v, StageSustain, false)) {
        const Pair* sustain = m->inputs[2]->run;
        Lanes level = lanes(0.0);
        for (int f = 0; f < n; ++f) {
            level = maxL(lanes(sustain[f]), lanes(0.0));
            store(m->runActivity[f], _mm_and_pd(greater(level, audible), lanes(1.0)));
            store(m->run[f], gain * level);
        }
        alignas(16) double last[2];
        _mm_store_pd(last, level);
        e.level[0] = last[0];
        e.level[1] = last[1];
    } else if (envelopeHolds(e, v, StageRelease, true)) {
        // _mm_set_pd takes the upper lane first, hence index 1 before index 0; the stores back
        // write lane 0 first.
        Lanes level = _mm_set_pd(e.level[1], e.level[0]);
        // One loop for both shapes of release, with the shape passed in as fall. Step and
        // multiplier were fixed when the release began, so no input is read.
        auto release = [&](auto fall) {
            for (int f = 0; f < n; ++f) {
                level = fall(level);
                store(m->runActivity[f], _mm_and_pd(greater(level, audible), lanes(1.0)));
                store(m->run[f], gain * level);
            }
        };
        const Lanes multiplier = _mm_set_pd(e.multiplier[1], e.multiplier[0]);
        const Lanes step = _mm_set_pd(e.step[1], e.step[0]);
        if (exponential) release([&](Lanes l) { return multiplier * l; });
        else release([&](Lanes l) { return maxL(l - step, lanes(0.0)); });
        alignas(16) double last[2];
        _mm_store_pd(last, level);
        e.level[0] = last[0];
        e.level[1] = last[1];
    } else {
        int f = 0;
        if (envelopeHolds(e, v, StageAttack, false)) {
            // Both lanes rise together until one reaches 1, which starts its decay; a lane that
            // attacks or has just reached 1 is active.
            const Pair* sustain = m->inputs[2]->run;
            const Pair* decay = m->inputs[1]->run;
            Lanes level = _mm_set_pd(e.level[1], e.level[0]);
            const Lanes step = _mm_set_pd(e.step[1], e.step[0]);
            int top = 0;
            while (f < n && !top) {
                level = minL(level + step, lanes(1.0));
                // Bit k is set once lane k has peaked. The loop then ends after this frame, which
                // is already written out and counted in f.
                top = _mm_movemask_pd(greaterEqual(level, lanes(1.0)));
                store(m->runActivity[f], lanes(1.0));
                store(m->run[f], gain * level);
                for (int k = 0; top && k < 2; ++k)
                    if (top & (1 << k)) {
                        // The same constants as in attackLane, taken from the decay and sustain
                        // inputs of the very frame in which the lane peaked.
                        double r = envelopeRate(lane(decay[f], k));
                        e.stage[k] = StageDecay;
                        e.step[k] = (1.0 - maxD(lane(sustain[f], k), 0.0)) * r;
                        e.multiplier[k] = pow2(-10.0 * r);
                        e.decayProduct[k] = 1.0;
                    }
                ++f;
            }
            alignas(16) double last[2];
            _mm_store_pd(last, level);
            e.level[0] = last[0];
            e.level[1] = last[1];
        }
        // Reached from a run that starts in decay, or from the loop above if both lanes peaked in
        // the same frame. If only one did, the stages differ and the frame-by-frame loop at the
        // end takes over.
        if (envelopeHolds(e, v, StageDecay, false)) {
            // Both lanes fall together until one reaches its sustain level.
            const Pair* sustain = m->inputs[2]->run;
            Lanes level = _mm_set_pd(e.level[1], e.level[0]), product = _mm_set_pd(e.decayProduct[1], e.decayProduct[0]);
            const Lanes multiplier = _mm_set_pd(e.multiplier[1], e.multiplier[0]);
            const Lanes step = _mm_set_pd(e.step[1], e.step[0]);
            int reached = 0;
            while (f < n && !reached) {
                Lanes sk = maxL(lanes(sustain[f]), lanes(0.0));
                if (exponential) {
                    product = product * multiplier;
                    level = sk + (lanes(1.0) - sk) * product;
                } else {
                    level = maxL(level - step, sk);
                }
                reached = _mm_movemask_pd(lessEqual(level, sk + lanes(1.0 / 65536.0)));
                store(m->runActivity[f], _mm_and_pd(greater(level, audible), lanes(1.0)));
                store(m->run[f], gain * level);
                // The level is left where it is, within 1/65536 of the sustain level or at it;
                // only the stage changes, as in decayLane.
                for (int k = 0; reached && k < 2; ++k)
                    if (reached & (1 << k)) e.stage[k] = StageSustain;
                ++f;
            }
            alignas(16) double last[2];
            _mm_store_pd(last, level);
            e.level[0] = last[0];
            e.level[1] = last[1];
            _mm_store_pd(last, product);
            // The product must be carried over as well, because a decay cut off by the end of the
            // run continues from it.
            e.decayProduct[0] = last[0];
            e.decayProduct[1] = last[1];
        }
        for (; f < n; ++f) envelopeStep(e, exponential, v, RunIn{m, f}, m->run[f], m->runActivity[f]);
    }
    m->u.env = e;
    m->output = m->run[n - 1];
    m->activity = m->runActivity[n - 1];
}

// ---- Noise (8) --------------------------------------------------------------------------------------

template <class In> static void noiseFrame(SynthModule* m, In in) {
    NoiseState& s = m->u.noise;
    // The draw is made even where its colour does not matter, so this module takes one per frame
    // in any setting.
    Pair r = in.draw();
    const Pair& colour = in(0);
    Pair value = r;
    // The filters stand still while both lanes' colour is zero. One non-zero lane advances them
    // for both.
    if (anyNonZero(colour)) {
        // Three one-pole low-passes with different corner frequencies, plus some of the raw noise,
        // add up to roughly the falling spectrum of pink noise.
        s.p1 = pair(0.9976501) * s.p1 + pair(0.09904599) * r;
        s.p2 = pair(0.9629998) * s.p2 + pair(0.2965164) * r;
        s.p3 = pair(0.5700002) * s.p3 + pair(1.052691) * r;
        Pair pink = (s.p1 + s.p2 + s.p3 + pair(0.1847999) * r) * pair(0.1999999);
        pink = {minD(maxD(pink.l, -1.0), 1.0), minD(maxD(pink.r, -1.0), 1.0)};
        // Colour fades from white to pink: 0 gives the raw draw, 1 the clamped pink value, 0.5 the
        // point halfway between.
        value = r + (pink - r) * colour;
    }
    m->output = value * in(1);
}


// A run from the draws laid out for it, both lanes at once, the filter state in registers.
static void noiseRun(SynthModule* m, int n) {
    NoiseState& s = m->u.noise;
    const Pair *colour = m->inputs[0]->run, *gain = m->inputs[1]->run;
    Lanes p1 = lanes(s.p1), p2 = lanes(s.p2), p3 = lanes(s.p3);
    for (int f = 0; f < n; ++f) {
        Lanes r = lanes(m->runDraw[f]), c = lanes(colour[f]);
        Lanes value = r;
        // The mask is non-zero if either lane's colour is, the same condition as in noiseFrame, so
        // the filter state advances in the same frames.
        if (_mm_movemask_pd(_mm_cmpneq_pd(c, lanes(0.0)))) {
            p1 = lanes(0.9976501) * p1 + lanes(0.09904599) * r;
            p2 = lanes(0.9629998) * p2 + lanes(0.2965164) * r;
            p3 = lanes(0.5700002) * p3 + lanes(1.052691) * r;
            Lanes pink = (p1 + p2 + p3 + lanes(0.1847999) * r) * lanes(0.1999999);
            pink = minL(maxL(pink, lanes(-1.0)), lanes(1.0));
            value = r + (pink - r) * c;
        }
        store(m->run[f], value * lanes(gain[f]));
    }
    store(s.p1, p1);
    store(s.p2, p2);
    store(s.p3, p3);
    m->output = m->run[n - 1];
}

// ---- sample players -----------------------------------------------------------------------------------

template <class In> static void sampleSelectFrame(SynthModule* m, In) {
    // Nine bits choose one of 512 samples. Length and data are left in this module's state and not
    // in its output; the players read them there, so their input 0 has to be a module of this
    // kind.
    int k = param(m) & 511;
    m->u.select.length = pair(double(sampleBank.sampleLength[k]));
    m->u.select.data = sampleBank.sampleData[k];
}

static void oneShotControl(SynthModule* m) {
    OneShotState& s = m->u.oneShot;
    const SampleSelectState& sel = m->inputs[0]->u.select;
    s.length = sel.length;
    s.data = sel.data;
    for (int k = 0; k < 2; ++k) {
        double len = lane(s.length, k);
        // The start is a share of the sample, kept on its last frame at most: 0.25 of 1000 frames
        // is 250. For an empty sample this gives -1, which oneShotFrame never uses because it
        // tests the length first.
        lane(s.start, k) = minD(maxD(lane(in(m, 1), k) * len, 0.0), len - 1.0);
    }
    s.ratio = pow2(in(m, 2) * pair(128.0 / 12.0));
}

template <class In> static void oneShotFrame(SynthModule* m, In in) {
    OneShotState& s = m->u.oneShot;
    for (int k = 0; k < 2; ++k) {
        double length = lane(s.length, k);
        if (length <= 0.0 || !s.data) {
            lane(m->output, k) = 0.0;
            continue;
        }
        double step = lane(in(3), k) >= 0.5 ? -lane(s.ratio, k) : lane(s.ratio, k);
        // The position is kept relative to the start point, so moving the start input moves the
        // reading point along with it.
        double p = lane(s.position, k) + lane(s.start, k);
        double q = p;
        if (q < 0.0) q += length;
        else if (q >= length) q -= length;
        // A start point moved by the input between control frames can leave q outside one length.
        if (q < 0.0 || q >= length) q = frac(q / length) * length;
        int32_t last = int32_t(length) - 1;
        int32_t i0 = int32_t(floorD(q));
        if (i0 > last) i0 = last;
        if (i0 < 0) i0 = 0;
        // The neighbour of the last frame is the first: with a length of 1000, q = 999.5 blends
        // frames 999 and 0.
        int32_t i1 = q + 1.0 >= length ? 0 : i0 + 1;
        if (i1 > last) i1 = 0;
        double a = lane(s.data[i0], k), b = lane(s.data[i1], k);
        double sample = a + (b - a) * (q - double(i0));
        // The next position is held just outside the sample, at -1 or at length, so a finished
        // player stays finished as long as its direction does not change.
        double next = minD(maxD(p + step, -1.0), length);
        // The frame whose step leaves the sample is already silent, before the position itself is
        // out of range.
        lane(m->output, k) = next < 0.0 || next >= length ? 0.0 : sample;
        lane(s.position, k) = next - lane(s.start, k);
    }
}

template <class In> static void buildWavetable(SynthModule* m, In in) {
    WavetableState& s = m->u.wavetable;
    // A non-zero activity marks the table as built, and wavetableFrame builds only while it is
    // zero. It is set before the early return, so an unusable sample is not tried again in each
    // frame. Pitch, frame length and frame count are therefore read here only.
    m->activity = pair(1.0);
    const SampleSelectState& sel = m->inputs[0]->u.select;
    const Pair* data = sel.data;
    int64_t length = int64_t(sel.length.l);
    s.ratio = pow2(in(2) * pair(128.0 / 12.0));
    int32_t L = int32_t(floorD(maxD(in(3).l * 1024.0, 2.0)));
    int32_t N = int32_t(maxD(in(4).l * 1024.0, 0.0));
    int32_t gap = int32_t(maxD(in(4).r * 1024.0, 0.0));
    s.frameLength = L;
    s.framesBuilt = 0;
    if (!data || length < 2 || N <= 0) return;
    // Room for the largest number of frames asked for; the loop may stop early if the sample runs
    // out, and framesBuilt tells how many are valid.
    Pair* table = static_cast<Pair*>(allocAligned(size_t(N) * size_t(L) * sizeof(Pair)));
    m->state = table;
    bool fixed = (param(m) & 0x2000) != 0;
    auto risingZero = [&](int64_t from) -> int64_t {
        for (int64_t i = from < 0 ? 0 : from; i + 1 < length; ++i) {
            // A crossing in either lane counts, and the index is that of the sample just before
            // it.
            if ((data[i].l < 0.0 && data[i + 1].l > 0.0) || (data[i].r < 0.0 && data[i + 1].r > 0.0)) return i;
        }
        return -1;
    };
    int64_t s0 = 0;
    for (int32_t n = 0; n < N; ++n) {
        int64_t end;
        if (fixed) {
            // Fixed slices are exactly L long, so the step below is 1 and samples are copied as
            // they are.
            end = s0 + L;
            if (end >= length) break;
        } else {
            int64_t i = risingZero(s0);
            if (i < 0) break;
            s0 = i;
            // A slice runs from one crossing to the first one at least L later, then is resampled
            // to L. With L = 1024, crossings at 100 and 1180 give a step of 1080/1024, about
            // 1.055. Starting and ending on crossings lets the frame loop smoothly.
            end = risingZero(s0 + L);
            if (end < 0) break;
        }
        double step = double(end - s0) / double(L);
        double x = double(s0);
        Pair* frame = table + size_t(s.framesBuilt) * size_t(L);
        for (int32_t j = 0; j < L; ++j) {
            int64_t i0 = int64_t(floorD(x));
            int64_t i1 = int64_t(floorD(x + step));
            if (i0 > length - 1) i0 = length - 1;
            if (i1 > length - 1) i1 = length - 1;
            double f = x - floorD(x);
            frame[j] = data[i0] + (data[i1] - data[i0]) * pair(f);
            x += step;
        }
        ++s.framesBuilt;
        // The gap is left out between one slice and the next; at 0 they follow on directly.
        s0 = end + gap;
    }
    s.tableLength = L * s.framesBuilt;
}

static Pair tableRead(const Pair* table, int32_t length, Pair q) {
    Pair out;
    for (int k = 0; k < 2; ++k) {
        double x = lane(q, k);
        // One wrap in each direction covers what wavetableFrame asks for; anything still outside
        // reads from 0. The length must be above zero, which the caller's test of framesBuilt
        // ensures.
        if (x < 0.0) x += length;
        if (x >= length) x -= length;
        if (x < 0.0 || x >= length) x = 0.0;
        int32_t i0 = int32_t(floorD(x));
        if (i0 >= length) i0 = length - 1;
        int32_t i1 = i0 + 1 >= length ? 0 : i0 + 1;
        double a = lane(table[i0], k), b = lane(table[i1], k);
        lane(out, k) = a + (b - a) * (x - double(i0));
    }
    return out;
}

template <class In> static void wavetableFrame(SynthModule* m, In in) {
    WavetableState& s = m->u.wavetable;
    if (m->activity.l == 0.0 && m->activity.r == 0.0) buildWavetable(m, in);
    if (s.framesBuilt <= 0) {
        m->output = pair(0.0);
        return;
    }
    const Pair* table = static_cast<const Pair*>(m->state);
    const double L = s.frameLength, built = s.framesBuilt;
    Pair out;
    for (int k = 0; k < 2; ++k) {
        // The input spans the frames built and stops at the last: with 8 frames, 0.3 gives 2.4, so
        // frames 2 and 3 are blended.
        double f = maxD(0.0, minD(built - 1.0, lane(in(1), k) * built));
        double fl = floorD(f);
        double q1 = lane(s.phase, k) + L * fl;
        Pair q = {q1, q1};
        Pair A = tableRead(table, s.tableLength, q);
        // Past the last frame this wraps round to the first, but f - fl is then 0 and so is the
        // weight of B.
        Pair B = tableRead(table, s.tableLength, q + pair(L));
        // A quarter turn of sine and cosine keeps the sum of the squared weights at 1, so loudness
        // holds across the blend: 0.4 of the way gives about 0.59 for B and 0.81 for A.
        double a = (f - fl) * kPiD / 2.0;
        lane(out, k) = fastSin(a) * lane(B, k) + fastCos(a) * lane(A, k);
        lane(s.phase, k) += lane(s.ratio, k);
        if (lane(s.phase, k) >= L) lane(s.phase, k) -= L;
    }
    m->output = out;
}

// ---- triggers -------------------------------------------------------------------------------------

static int rowByte(const SynthModule* m, int lane, int row) {
    // Each lane has 16 rows of one byte, packed two to a word after params[0], low byte first:
    // lane 1, row 3 is byte 19, the high byte of params[10].
    int i = lane * 16 + row;
    uint16_t w = m->params[1 + i / 2];
    return i % 2 ? w >> 8 : w & 0xFF;
}

static void processTriggerSequencer(SynthModule* m) {
    if (!beginEvaluation(m)) return;
    evaluateInputs(m);
    TriggerSequencerState& s = m->u.trigSeq;
    uint16_t P = param(m);
    int rows = P & 0xFF;
    int rate = (P >> 8) & 0xFF;
    // Keeps the index into kNoteLen at 32 or below; a rate of 0 turns the inner clock off and
    // leaves only input 0 to step.
    if (rate > 32) rate = 32;
    // Zero means not started: the output stays 0 until the first control frame sets the first
    // step.
    if (isControlFrame() && s.stepBit.l == 0.0 && s.stepBit.r == 0.0) s.stepBit = pair(1.0);
    bool tick[2] = {false, false}, wrap[2];
    for (int k = 0; k < 2; ++k) {
        if (rate != 0) {
            double& ph = lane(s.phase, k);
            // A step lasts kNoteLen beats: at a tempo of 120 and a note length of 0.5 that is
            // 11025 frames.
            ph += lane(synth.tempoPair, k) / (60.0 * 44100.0 * double(kNoteLen[rate]));
            tick[k] = ph >= 1.0;
            ph = lane(in(m, 1), k) >= 0.5 ? 0.0 : frac(ph);
        }
        double& bit = lane(s.stepBit, k);
        // The step is a single moving bit, so advancing doubles it. An outside trigger and the
        // inner clock in the same frame make one step, not two.
        if (lane(in(m, 0), k) >= 0.5 || tick[k]) bit *= 2.0;
        // Reset comes after the advance and wins over it; it also prevents a wrap in this frame.
        if (lane(in(m, 1), k) >= 0.5) bit = 1.0;
        // Eight steps run from 1 to 128, and 256 ends the row.
        wrap[k] = bit >= 256.0;
        if (wrap[k]) bit = 1.0;
    }
    // A wrap in either lane moves the rows of both, and they share one draw.
    if (wrap[0] || wrap[1]) {
        double n = std::fabs(noise2().l);
        for (int k = 0; k < 2; ++k) {
            double& row = lane(s.row, k);
            row += lane(in(m, 3), k) >= 0.5 ? n * rows : 1.0;
            // A row past the end goes back to 0 and is not folded round, so random jumps land
            // there more often. With 4 rows and a draw of 0.6 the jump is 2.4.
            if (row >= rows) row = 0.0;
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (lane(in(m, 2), k) >= 0.5) lane(s.row, k) = 0.0;
        lane(m->activity, k) = wrap[k] ? 1.0 : 0.0;
        // Up to 255 rows can be set, but the pattern holds 16, so higher ones repeat it.
        int row = int(lane(s.row, k)) & 15;
        int bit = int(lane(s.stepBit, k));
        // The output is a level that stays up for the whole step, so two set steps in a row give
        // no gap between them.
        lane(m->output, k) = (rowByte(m, k, row) & bit) ? 1.0 : 0.0;
    }
}

template <class In> static void triggerEdgeFrame(SynthModule* m, In in) {
    TriggerEdgeState& s = m->u.edge;
    for (int k = 0; k < 2; ++k) {
        double x = lane(in(0), k);
        // Gives 1 for a single frame when the input reaches 0.5, then waits until it has dropped
        // below again: 0.2, 0.7, 0.9, 0.3, 0.6 give 0, 1, 0, 0, 1.
        bool rising = x >= 0.5 && lane(s.armed, k) == 0.0;
        if (rising) lane(s.armed, k) = 1.0;
        lane(m->output, k) = rising ? 1.0 : 0.0;
        if (x < 0.5) lane(s.armed, k) = 0.0;
    }
}

// No lazy test: draws once, then holds.
static void processRandomHold(SynthModule* m) {
    // The output itself serves as the marker that a value is held. A product of zero in both lanes
    // does not count and is drawn again at the next call.
    if (m->output.l != 0.0 || m->output.r != 0.0) return;
    evaluateInputs(m);
    m->output = noise2() * in(m, 0);
}


static void processSampleSelect(SynthModule* m) {
    // No inputs are evaluated, since the choice comes from the parameter alone.
    if (!beginEvaluation(m)) return;
    sampleSelectFrame(m, LiveIn{m});
}

// The trigger sequencer draws when its row wraps and the random hold until it holds a value:
// neither has a run kernel, so the schedule leaves runs that evaluate them to the protocol.
void registerSourceKinds(ProcessFn* process, InitFn*, RunFn* run, ControlFn* control) {
    // The frame functions are templates over where inputs come from: LiveIn serves the process
    // entries, RunIn the kernels made with runFrames. A kind with a control function needs its
    // control entry next to its run entry, because the run kernels only read what that function
    // leaves in the state, such as the key increment, the rate or the gain.
    process[KindOscillator] = processControlled<oscillatorControl, oscillatorFrame<LiveIn>>;
    control[KindOscillator] = oscillatorControl;
    run[KindOscillator] = oscillatorRun;
    process[KindLfo] = processControlled<lfoControl, lfoFrame<LiveIn>>;
    control[KindLfo] = lfoControl;
    run[KindLfo] = lfoRun;
    process[KindEnvelope] = processControlled<envelopeControl, envelopeFrame<LiveIn>>;
    control[KindEnvelope] = envelopeControl;
    run[KindEnvelope] = envelopeRun;
    process[KindNoise] = processLazy<noiseFrame<LiveIn>>;
    run[KindNoise] = noiseRun;
    process[KindSampleSelect] = processSampleSelect;
    run[KindSampleSelect] = runFrames<sampleSelectFrame<RunIn>>;
    process[KindOneShotSampler] = processControlled<oneShotControl, oneShotFrame<LiveIn>>;
    control[KindOneShotSampler] = oneShotControl;
    run[KindOneShotSampler] = runFrames<oneShotFrame<RunIn>>;
    process[KindSampleWavetable] = processLazy<wavetableFrame<LiveIn>>;
    run[KindSampleWavetable] = runFrames<wavetableFrame<RunIn>>;
    process[KindTriggerSequencer] = processTriggerSequencer;
    process[KindTriggerEdge] = processLazy<triggerEdgeFrame<LiveIn>>;
    run[KindTriggerEdge] = runFrames<triggerEdgeFrame<RunIn>>;
    process[KindRandomHold] = processRandomHold;
}
