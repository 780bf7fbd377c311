// Effects: biquad cascade, pan, followers and dynamics, shaper, delay and echo, reverb,
// equaliser, formant filter, sample-and-hold and the DC blocker.
#include <cmath>

#include "synth/lanes.h"
#include "synth/synth.h"

// Computes the stereo effects, one module at a time, with a left and a right lane in every Pair.
// Most effects split in two: a control function turns parameter inputs into coefficients kept
// under m->u, and a frame function applies them to one frame. The hand-written run functions do
// the same job for a block: they read the inputs' run arrays, write m->run and leave the last
// frame in m->output. Both paths carry on from the same stored state, so a change to the
// arithmetic of one belongs in the other too. registerEffectKinds enters them in the tables by
// module kind; the init functions provide the buffers that frames read through m->state.
static inline double minD(double a, double b) { return a < b ? a : b; }
static inline double maxD(double a, double b) { return a > b ? a : b; }
static inline double clampD(double x, double lo, double hi) { return minD(maxD(x, lo), hi); }
static inline double absD(double x) { return x < 0.0 ? -x : x; }
static inline double lane(const Pair& p, int k) { return k == 0 ? p.l : p.r; }
// The reference overload lets the per-lane loops below assign through lane(...). As in the
// overload above, any k other than 0 means the right lane.
static inline double& lane(Pair& p, int k) { return k == 0 ? p.l : p.r; }
static inline Pair sqrtP(Pair p) { return {std::sqrt(p.l), std::sqrt(p.r)}; }
static inline Pair swapLanes(Pair p) { return {p.r, p.l}; }

// Fraction of Nyquist from a cutoff input (Biquad, SampleHold).
static double cutoffMapping(double input, uint16_t P, double increment) {
    // Bit 0x80 wins over 0x40 and follows the voice's pitch; this branch does not apply the cap at
    // kTop.
    if (P & 0x80) return 2.0 * increment;
    if (P & 0x40) return clampD(input * input, 0.0, kTop);
    // Ten octaves over inputs 0 to 1: input 0 gives 2^-10, about 0.001, and 0.5 gives 2^-5, about
    // 0.031.
    return minD(pow2(-(1.0 - input) * 10.0), kTop);
}

// ---- Biquad (9) ---------------------------------------------------------------------------------------

static void biquadControl(SynthModule* m) {
    // Input 1 is the cutoff, input 2 the resonance and input 3 the gain of types 6 to 8. The lanes
    // are worked out apart, so left and right can be tuned differently, but they share one type.
    BiquadState& s = m->u.biquad;
    uint16_t P = param(m);
    int type = P & 15;
    for (int k = 0; k < 2; ++k) {
        double f = cutoffMapping(lane(in(m, 1), k), P, lane(synth.currentVoice->increment, k));
        double w0 = kPiD * f;
        double sn = fastSin(w0), cs = fastCos(w0);
        // Q doubles for every 0.1 of input 2: 0 gives 1 and 0.5 gives 32.
        double Q = pow2(10.0 * lane(in(m, 2), k));
        double alpha = sn / (2.0 * Q);
        double a0 = 1.0 + alpha, a1 = -2.0 * cs, a2 = 1.0 - alpha;
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        double A = 1.0, beta = 0.0;
        if (type >= 6 && type <= 8) {
            // Input 0.75 is neutral and gives A = 1. The scale is 128 dB per unit at 6 dB per
            // doubling, and A is the square root of the gain: 0.796875 is 6 dB up, so A = 2^0.5.
            A = pow2((lane(in(m, 3), k) - 0.75) * 64.0 / 6.0);
            beta = std::sqrt(A) * sn / Q;
        }
        // Types 0 to 4 are low-pass, high-pass, band-pass with peak gain Q, band-pass with peak
        // gain 1, and notch. They keep the denominator set above and replace only the numerator.
        switch (type) {
            case 0: b0 = (1.0 - cs) / 2.0; b1 = 1.0 - cs; b2 = (1.0 - cs) / 2.0; break;
            case 1: b0 = (1.0 + cs) / 2.0; b1 = -(1.0 + cs); b2 = (1.0 + cs) / 2.0; break;
            case 2: b0 = sn / 2.0; b1 = 0.0; b2 = -sn / 2.0; break;
            case 3: b0 = alpha; b1 = 0.0; b2 = -alpha; break;
            case 4: b0 = 1.0; b1 = -2.0 * cs; b2 = 1.0; break;
            // Type 6 is a peaking filter, 7 a low shelf and 8 a high shelf. Their denominators
            // depend on the gain too, so they replace a0 to a2.
            case 6:
                b0 = 1.0 + alpha * A; b1 = -2.0 * cs; b2 = 1.0 - alpha * A;
                a0 = 1.0 + alpha / A; a1 = -2.0 * cs; a2 = 1.0 - alpha / A;
                break;
            case 7:
                b0 = A * ((A + 1.0) - (A - 1.0) * cs + beta);
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
                b2 = A * ((A + 1.0) - (A - 1.0) * cs - beta);
                a0 = (A + 1.0) + (A - 1.0) * cs + beta;
                a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
                a2 = (A + 1.0) + (A - 1.0) * cs - beta;
                break;
            case 8:
                b0 = A * ((A + 1.0) + (A - 1.0) * cs + beta);
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
                b2 = A * ((A + 1.0) + (A - 1.0) * cs - beta);
                a0 = (A + 1.0) - (A - 1.0) * cs + beta;
                a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
                a2 = (A + 1.0) - (A - 1.0) * cs - beta;
                break;
            default: break;  // type 5 and undefined types: no numerator, silent
        }
        // Dividing by a0 makes the leading feedback coefficient 1, which is why the stages need
        // only five numbers.
        lane(s.b0, k) = b0 / a0;
        lane(s.b1, k) = b1 / a0;
        lane(s.b2, k) = b2 / a0;
        lane(s.a1, k) = a1 / a0;
        lane(s.a2, k) = a2 / a0;
    }
}

// biquadControl on both lanes at once, for the runs.
static void biquadControlRun(SynthModule* m) {
    // Follows biquadControl formula by formula and fills the same state. The type is common to
    // both lanes, so one switch serves them without per-lane selection.
    BiquadState& s = m->u.biquad;
    uint16_t P = param(m);
    int type = P & 15;
    Lanes f;
    if (P & 0x80) {
        f = lanes(2.0) * lanes(synth.currentVoice->increment);
    } else if (P & 0x40) {
        Lanes x = lanes(in(m, 1));
        f = minL(maxL(x * x, lanes(0.0)), lanes(kTop));
    } else {
        f = minL(pow2L(negate(lanes(1.0) - lanes(in(m, 1))) * lanes(10.0)), lanes(kTop));
    }
    Lanes w0 = lanes(kPiD) * f;
    Lanes sn = fastSinL(w0), cs = fastCosL(w0);
    Lanes Q = pow2L(lanes(10.0) * lanes(in(m, 2)));
    Lanes alpha = sn / (lanes(2.0) * Q);
    Lanes a0 = lanes(1.0) + alpha, a1 = lanes(-2.0) * cs, a2 = lanes(1.0) - alpha;
    Lanes b0 = lanes(0.0), b1 = lanes(0.0), b2 = lanes(0.0);
    Lanes A = lanes(1.0), beta = lanes(0.0);
    if (type >= 6 && type <= 8) {
        A = pow2L((lanes(in(m, 3)) - lanes(0.75)) * lanes(64.0) / lanes(6.0));
        beta = _mm_sqrt_pd(A) * sn / Q;
    }
    const Lanes one = lanes(1.0);
    switch (type) {
        case 0: b0 = (one - cs) / lanes(2.0); b1 = one - cs; b2 = (one - cs) / lanes(2.0); break;
        case 1: b0 = (one + cs) / lanes(2.0); b1 = negate(one + cs); b2 = (one + cs) / lanes(2.0); break;
        case 2: b0 = sn / lanes(2.0); b1 = lanes(0.0); b2 = negate(sn) / lanes(2.0); break;
        case 3: b0 = alpha; b1 = lanes(0.0); b2 = negate(alpha); break;
        case 4: b0 = one; b1 = lanes(-2.0) * cs; b2 = one; break;
        case 6:
            b0 = one + alpha * A; b1 = lanes(-2.0) * cs; b2 = one - alpha * A;
            a0 = one + alpha / A; a1 = lanes(-2.0) * cs; a2 = one - alpha / A;
            break;
        case 7:
            b0 = A * ((A + one) - (A - one) * cs + beta);
            b1 = lanes(2.0) * A * ((A - one) - (A + one) * cs);
            b2 = A * ((A + one) - (A - one) * cs - beta);
            a0 = (A + one) + (A - one) * cs + beta;
            a1 = lanes(-2.0) * ((A - one) + (A + one) * cs);
            a2 = (A + one) + (A - one) * cs - beta;
            break;
        case 8:
            b0 = A * ((A + one) + (A - one) * cs + beta);
            b1 = lanes(-2.0) * A * ((A - one) + (A + one) * cs);
            b2 = A * ((A + one) + (A - one) * cs - beta);
            a0 = (A + one) - (A - one) * cs + beta;
            a1 = lanes(2.0) * ((A - one) - (A + one) * cs);
            a2 = (A + one) - (A - one) * cs - beta;
            break;
        default: break;
    }
    store(s.b0, b0 / a0);
    store(s.b1, b1 / a0);
    store(s.b2, b2 / a0);
    store(s.a1, a1 / a0);
    store(s.a2, a2 / a0);
}

template <class In> static void biquadFrame(SynthModule* m, In in) {
    BiquadState& s = m->u.biquad;
    uint16_t P = param(m);
    // Bits 8 to 11 count pairs of stages: 0 becomes a single stage, 1 to 6 give 2 to 12, and 7 to
    // 15 are held at 12.
    int stages = 2 * ((P >> 8) & 15);
    if (stages < 1) stages = 1;
    if (stages > 12) stages = 12;  // the module holds 12
    Pair x = in(0), y = x;
    for (int n = 0; n < stages; ++n) {
        y = s.b0 * x + s.z1[n];
        // z1 takes the old z2 before the next line replaces it; with the two lines swapped, the
        // new value would enter one frame early.
        s.z1[n] = s.b1 * x - s.a1 * y + s.z2[n];
        s.z2[n] = s.b2 * x - s.a2 * y;
        x = y;
    }
    m->output = y;
}

// A run two stages at a time, frame by frame with both stages' states in registers (a single
// stage alone); per stage and frame the same operations, so each stage sees the same values.
static void biquadRun(SynthModule* m, int n) {
    BiquadState& s = m->u.biquad;
    // After the clamps the count is 1 or even, so the loop that takes stages in pairs never
    // reaches past the last one.
    int stages = 2 * ((param(m) >> 8) & 15);
    if (stages < 1) stages = 1;
    if (stages > 12) stages = 12;
    const Lanes b0 = lanes(s.b0), b1 = lanes(s.b1), b2 = lanes(s.b2), a1 = lanes(s.a1), a2 = lanes(s.a2);
    auto stage = [&](Lanes x, Lanes& z1, Lanes& z2) {
        Lanes y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    };
    const Pair* in = m->inputs[0]->run;
    Pair* out = m->run;
    int st = 0;
    if (stages == 1) {
        Lanes z1 = lanes(s.z1[0]), z2 = lanes(s.z2[0]);
        for (int f = 0; f < n; ++f) store(out[f], stage(lanes(in[f]), z1, z2));
        store(s.z1[0], z1);
        store(s.z2[0], z2);
        // Steps past the pair loop, whose test 1 < 1 then fails.
        st = 1;
    }
    for (; st < stages; st += 2) {
        Lanes z1 = lanes(s.z1[st]), z2 = lanes(s.z2[st]);
        Lanes w1 = lanes(s.z1[st + 1]), w2 = lanes(s.z2[st + 1]);
        // The inner call yields the first stage's output for this frame, and the outer call takes
        // it as the second stage's input.
        for (int f = 0; f < n; ++f) store(out[f], stage(stage(lanes(in[f]), z1, z2), w1, w2));
        store(s.z1[st], z1);
        store(s.z2[st], z2);
        store(s.z1[st + 1], w1);
        store(s.z2[st + 1], w2);
        in = out;  // the next two stages in place
    }
    // Needs n of at least 1. Leaves the last frame where biquadFrame would leave it.
    m->output = out[n - 1];
}

// ---- Pan (13) ---------------------------------------------------------------------------------------

static void panControl(SynthModule* m) {
    // The clamp keeps both square roots on the next line real.
    Pair p = {clampD(in(m, 1).l, 0.0, 1.0), clampD(in(m, 1).r, 0.0, 1.0)};
    // Equal power when both lanes of the pan input agree: the squared gains add up to 1. Input 0
    // is full left, 0.5 gives about 0.707 on each side, 1 is full right.
    m->u.pan.gains = {std::sqrt(1.0 - p.r), std::sqrt(p.l)};
}
// One body serves both paths: registerEffectKinds instantiates it with LiveIn for process and with
// RunIn for run. The other frame functions without a hand-written run work the same way.
template <class In> static void panFrame(SynthModule* m, In in) { m->output = m->u.pan.gains * in(0); }

// ---- EnvelopeFollower (23) ----------------------------------------------------------------------------

static void followerControl(SynthModule* m) {
    FollowerState& s = m->u.follower;
    for (int k = 0; k < 2; ++k) {
        // Input 1 is the attack and input 2 the release, whose time is scaled by ten. The floor
        // keeps zero and negative inputs away from timeCoefficient.
        lane(s.attack, k) = timeCoefficient(maxD(lane(in(m, 1), k), 0.001));
        lane(s.release, k) = timeCoefficient(maxD(lane(in(m, 2), k), 0.001) * 10.0);
    }
}

template <class In> static void followerFrame(SynthModule* m, In in) {
    FollowerState& s = m->u.follower;
    for (int k = 0; k < 2; ++k) {
        double a = absD(lane(in(0), k));
        // The envelope is m->output itself, so each frame continues from the last one through this
        // reference.
        double& out = lane(m->output, k);
        double q = out < a ? lane(s.attack, k) : lane(s.release, k);
        // Keeps the share q of the gap to the new level: from 0 towards 1 with q = 0.9 the result
        // is 0.9 * (0 - 1) + 1 = 0.1.
        out = q * (out - a) + a;
    }
}

// ---- Dynamics (38) ------------------------------------------------------------------------------------

constexpr double kDynamicsFloor = 1.0000003385357559e-05;

// Inputs 2 to 5 are threshold, ratio, attack and release. Levels are in decibels at 6 per
// doubling, and the ratio is the slope that dynamicsFrame applies to them.
static void dynamicsControl(SynthModule* m) {
    DynamicsState& s = m->u.dynamics;
    for (int k = 0; k < 2; ++k) {
        lane(s.attack, k) = timeCoefficient(maxD(lane(in(m, 4), k), kDynamicsFloor));
        lane(s.release, k) = timeCoefficient(maxD(lane(in(m, 5), k), kDynamicsFloor) * 10.0);
        // Input 0 gives ratio 1, which changes nothing. Negative inputs give ratios below 1, which
        // compress above the threshold; positive ones give ratios above 1, which expand downwards
        // below it.
        lane(s.ratio, k) = pow2(6.0 * lane(in(m, 3), k));
        // 0.75 puts the threshold at 0 dB, 0.5 at -32 dB.
        lane(s.threshold, k) = (lane(in(m, 2), k) - 0.75) * 128.0;
    }
}

template <class In> static void dynamicsFrame(SynthModule* m, In in) {
    DynamicsState& s = m->u.dynamics;
    for (int k = 0; k < 2; ++k) {
        // The level comes from input 1 while the gain acts on input 0, so one signal can control
        // another. The floor keeps the logarithm finite: silence reads as about -99.7 dB.
        double L = 6.0 * log2Fast(absD(lane(in(1), k)) + kDynamicsFloor);
        double& env = lane(s.envelope, k);
        double q = env < L ? lane(s.attack, k) : lane(s.release, k);
        // The smoothing works on the decibel value, after the logarithm, so attack and release
        // move the level in decibels.
        env = q * (env - L) + L;
        double over = env - lane(s.threshold, k);
        double r = lane(s.ratio, k);
        // In both scaled cases the exponent is zero or negative, so the gain does not exceed 1.
        // Ratio 0.5 at 12 dB over gives 2^(-0.5 * 12 / 6) = 0.5; ratio 2 at 6 dB under gives 2^(1
        // * -6 / 6) = 0.5.
        double gain = (over > 0.0 && r <= 1.0) || (over <= 0.0 && r > 1.0) ? pow2((r - 1.0) * over / 6.0) : 1.0;
        lane(m->output, k) = lane(in(0), k) * gain;
    }
}

// A run with both lanes at once and the envelope in a register; per frame dynamicsFrame's operations.
static void dynamicsRun(SynthModule* m, int n) {
    DynamicsState& s = m->u.dynamics;
    const Pair* signal = m->inputs[0]->run;
    const Pair* level = m->inputs[1]->run;
    const Lanes attack = lanes(s.attack), release = lanes(s.release), ratio = lanes(s.ratio);
    const Lanes threshold = lanes(s.threshold);
    // Where the ratio lets a lane be scaled above the threshold, and where below it.
    const Lanes above = lessEqual(ratio, lanes(1.0)), below = greater(ratio, lanes(1.0));
    Lanes env = lanes(s.envelope);
    for (int f = 0; f < n; ++f) {
        Lanes L = lanes(6.0) * log2FastL(absL(lanes(level[f])) + lanes(kDynamicsFloor));
        Lanes q = select(less(env, L), attack, release);
        env = q * (env - L) + L;
        Lanes over = env - threshold;
        Lanes scaled = _mm_or_pd(_mm_and_pd(greater(over, lanes(0.0)), above),
                                 _mm_and_pd(lessEqual(over, lanes(0.0)), below));
        Lanes gain = lanes(1.0);
        // The power is skipped when neither lane needs scaling. When one does, select leaves the
        // other at 1.
        if (_mm_movemask_pd(scaled)) gain = select(scaled, pow2L((ratio - lanes(1.0)) * over / lanes(6.0)), gain);
        store(m->run[f], lanes(signal[f]) * gain);
    }
    store(s.envelope, env);
    m->output = m->run[n - 1];
}

// ---- Shaper (30) ---------------------------------------------------------------------------------------

static void shaperControl(SynthModule* m) {
    ShaperState& s = m->u.shaper;
    // The whole parameter is the mode, without a mask. For any value but 0, 1 and 4 shaperFrame
    // leaves y at 0, so the output is silent.
    int mode = param(m);
    for (int k = 0; k < 2; ++k) {
        // shaperFrame divides by this before the curve and multiplies by it afterwards, so it sets
        // the level the curve treats as 1. Input 0.75 gives 1; lower inputs drive the curve
        // harder.
        lane(s.gain, k) = pow2((lane(in(m, 2), k) - 0.75) * 128.0 / 6.0);
        double a = maxD(lane(in(m, 1), k), 0.0);
        if (mode == 0 || mode == 1) {
            // Mode 0 makes K positive: a = 0.25 gives kk = 0.5 and K = 2. Mode 1 makes it
            // negative: a = 0.5 gives kk = -0.5 and K = -2/3.
            double kk = mode == 0 ? std::sqrt(minD(a, kTop)) : -minD(a, kTop);
            lane(s.k, k) = 2.0 * kk / (1.0 - kk);
        } else if (mode == 4) {
            double sv = a * a * 32.0 + 1.0000003385357559e-05;
            lane(s.s, k) = sv;
            // From sv = 1 on the factor is fixed, which bounds the shaped value at about 0.91
            // before the gain is put back.
            lane(s.norm, k) = sv < 1.0 ? 1.0 / (fastSin(sv) + 0.1) : 1.0 / 1.1;
        }
    }
}

template <class In> static void shaperFrame(SynthModule* m, In in) {
    ShaperState& s = m->u.shaper;
    int mode = param(m);
    for (int k = 0; k < 2; ++k) {
        double g = lane(s.gain, k);
        double x = lane(in(0), k) / g;
        double K = lane(s.k, k), y = 0.0;
        // Maps 1 to 1 and flattens beyond: with K = 2, 0.5 becomes 3 * 0.5 / 2 = 0.75, and large x
        // approach 3 / 2. Mode 1 bends the other way and is the identity from |x| = 1 on, where
        // the capped divisor 1 + K cancels the factor.
        if (mode == 0) y = (1.0 + K) * x / (1.0 + K * absD(x));
        else if (mode == 1) y = (1.0 + K) * x / (1.0 + K * minD(absD(x), 1.0));
        else if (mode == 4) {
            double sv = lane(s.s, k);
            // The part sv * x * x has the same sign for x and -x, so this curve treats the two
            // halves of a wave differently.
            y = fastSin(x * ((sv + 0.1) - sv * x)) * lane(s.norm, k);
        }
        lane(m->output, k) = y * g;
    }
}

// ---- Delay (32) and Echo (33) ---------------------------------------------------------------------------

constexpr int32_t kDelayLine = 4 * 44100;

// Holds one Pair per frame of the line. Echo is registered with this init as well, because
// echoFrame uses a line of the same length.
static void initDelay(SynthModule* m) { m->state = allocAligned(size_t(kDelayLine) * sizeof(Pair)); }

// Places the read positions relative to the write position and sets the allpass coefficients, per
// lane. The line's contents are not touched, so a change of time moves only the point of reading.
static void delayControl(SynthModule* m) {
    DelayState& s = m->u.delay;
    int mode = param(m) & 15;
    for (int k = 0; k < 2; ++k) {
        double t = maxD(lane(in(m, 1), k), 0.0);
        double d;
        if (mode == 0) {
            // The index runs from 0 to 32 inclusive, so kNoteLen has to hold 33 entries.
            int index = int(minD(t, 1.0) * 32.0);
            // Turns a length in beats into frames: length 1 at tempo 120 is 60 * 44100 / 120 =
            // 22050 frames.
            d = double(kNoteLen[index]) * 60.0 * 44100.0 / lane(synth.tempoPair, k);
        } else if (mode == 1) {
            // Full input is 1640 frames, about 37 ms. Mode 3 reaches 88200 frames, two seconds,
            // and the remaining modes take the input as a frame count.
            d = t * 1640.0;
        } else if (mode == 3) {
            d = t * 88200.0;
        } else {
            d = t;
        }
        // The lower limit keeps the read position at least two slots behind the write position;
        // the upper one keeps x at 3 or more.
        double D = clampD(d, 4.0, double(kDelayLine - 1));
        double x = double(s.write) + double(kDelayLine) + 2.0 - D;
        double i = floorD(x);
        // f is the fraction of a frame left to the allpass. Near 0 it would push the coefficient
        // towards 1, where the allpass rings for long, so f is moved into 0.5 to 1.5. A delay of
        // 100.25 gives f = 0.25, which becomes 1.25 with i one higher, and a coefficient of -0.25
        // / 2.25, about -0.11.
        double f = i + 1.0 - x;
        if (f < 0.5) {
            i += 1.0;
            f += 1.0;
        }
        // One subtraction is enough, since i is below twice the line length here.
        if (i >= kDelayLine) i -= kDelayLine;
        s.read[k] = int32_t(i);
        lane(s.a, k) = (1.0 - f) / (1.0 + f);
    }
}

// Reads this frame's delayed value, writes `value`, advances. Returns the allpass output.
static Pair delayStep(SynthModule* m, Pair value) {
    DelayState& s = m->u.delay;
    Pair* line = static_cast<Pair*>(m->state);
    Pair y0 = {line[s.read[0]].l, line[s.read[1]].r};
    line[s.write] = value;
    // The write position and both read positions advance together, so the distance set by
    // delayControl holds until it is called again.
    if (++s.write >= kDelayLine) s.write = 0;
    for (int k = 0; k < 2; ++k)
        if (++s.read[k] >= kDelayLine) s.read[k] = 0;
    // First-order allpass for the fractional delay: with a = 0 it returns exactly the previous
    // read, one whole frame later.
    Pair v = s.a * (y0 - s.prevOut) + s.prevRead;
    s.prevRead = y0;
    s.prevOut = v;
    return v;
}

template <class In> static void delayFrame(SynthModule* m, In in) { m->output = delayStep(m, in(0)); }

static void echoControl(SynthModule* m) {
    DelayState& s = m->u.delay;
    // Input 1 and the low parameter bits set the time just as for Delay; the lines below add the
    // feedback loop's own values.
    delayControl(m);
    for (int k = 0; k < 2; ++k) {
        lane(s.damping, k) = clampD(lane(in(m, 3), k), 0.0, 1.0);
        lane(s.feedback, k) = clampD(lane(in(m, 2), k), 0.0, kTop);
        lane(s.wet, k) = clampD(lane(in(m, 4), k), 0.0, 1.0);
    }
}

template <class In> static void echoFrame(SynthModule* m, In in) {
    DelayState& s = m->u.delay;
    // The value written this frame depends on this frame's read, so read before writing.
    Pair* line = static_cast<Pair*>(m->state);
    // Repeats the read and allpass of delayStep, which cannot be called here: it needs the value
    // to write before it returns the value read.
    Pair y0 = {line[s.read[0]].l, line[s.read[1]].r};
    Pair v = s.a * (y0 - s.prevOut) + s.prevRead;
    s.prevRead = y0;
    s.prevOut = v;
    const Pair& x = in(0);
    Pair sIn = s.feedback * v + x;
    // Low-pass inside the loop: damping 0 passes sIn unchanged, 1 holds the old value. It acts on
    // every trip round the line, so later repeats are duller.
    s.lp = (s.lp - sIn) * s.damping + sIn;
    // Bit 0x80 crosses the lanes on each trip, so repeats alternate between left and right.
    line[s.write] = param(m) & 0x80 ? swapLanes(s.lp) : s.lp;
    if (++s.write >= kDelayLine) s.write = 0;
    for (int k = 0; k < 2; ++k)
        if (++s.read[k] >= kDelayLine) s.read[k] = 0;
    m->output = x + (v - x) * s.wet;
}

// ---- Reverb (36) ---------------------------------------------------------------------------------------

constexpr int32_t kReverbRegion = 1640;
// The first eight are combs, the last four allpasses. With the 23 extra frames of one lane the
// longest line takes 1617 + 23 = 1640 slots, exactly kReverbRegion; a longer one would run into
// its neighbour unless the region grows too.
static const int32_t kReverbLengths[12] = {1617, 1557, 1491, 1422, 1356, 1277, 1188, 1116, 556, 441, 341, 225};

static void initReverb(SynthModule* m) { m->state = allocAligned(size_t(12 * kReverbRegion) * sizeof(Pair)); }

template <class In> static void reverbFrame(SynthModule* m, In in) {
    ReverbState& s = m->u.reverb;
    Pair* lines = static_cast<Pair*>(m->state);
    const Pair& x = in(0);
    Pair mono = pair(x.l + x.r);
    // The send level is cubed, so 0.5 passes an eighth of the signal; negative levels count as 0.
    Pair gain3 = {maxD(in(1).l * in(1).l * in(1).l, 0.0), maxD(in(1).r * in(1).r * in(1).r, 0.0)};
    Pair input = mono * gain3;
    // Time 0 gives a comb feedback of about 0.703, time 1 about 0.984.
    Pair feedback = {maxD(in(2).l, 0.0) * 0.28125 + 0.703125, maxD(in(2).r, 0.0) * 0.28125 + 0.703125};
    Pair damp = {clampD(in(3).l, 0.0, 1.0), clampD(in(3).r, 0.0, 1.0)};
    Pair acc = pair(0.0);
    for (int n = 0; n < 12; ++n) {
        Pair* line = lines + n * kReverbRegion;
        for (int k = 0; k < 2; ++k) {
            int32_t& pos = s.pos[n][k];
            double y = lane(line[pos], k);
            // The combs run in parallel and add to acc; the allpasses run in series and replace
            // it, so they have to come after all the combs.
            if (n < 8) {
                lane(acc, k) += y;
                double v = lane(input, k) + lane(feedback, k) * y;
                double& d = lane(s.damp[n], k);
                // The low-pass sits in the comb's feedback path, so high frequencies die away
                // faster than low ones as damp rises.
                d = v + (d - v) * lane(damp, k);
                lane(line[pos], k) = d;
            } else {
                // Both uses of the constant must match, or the line no longer passes all
                // frequencies at equal level.
                double w = lane(acc, k) + 0.6179995536804199 * y;
                lane(line[pos], k) = w;
                lane(acc, k) = y - 0.6179995536804199 * w;
            }
            // Odd lines are longer in the left lane, even ones in the right.
            int32_t spread = (n % 2 == 0) == (k == 1) ? 23 : 0;
            if (++pos >= kReverbLengths[n] + spread) pos = 0;
        }
    }
    // Leaky difference that removes any constant offset built up in the combs.
    s.dc = s.dc * pair(0.99432373046875) + (acc - s.prevAcc);
    s.prevAcc = acc;
    Pair wd = {clampD(in(5).l, 0.0, 1.0), clampD(in(5).r, 0.0, 1.0)};
    // Width 1 keeps the lanes apart, 0 gives both of them the average of the two.
    Pair wet = (pair(1.0) - wd) * pair(0.5) * swapLanes(s.dc) + (pair(1.0) + wd) * pair(0.5) * s.dc;
    Pair mix = {clampD(in(4).l, 0.0, 1.0), clampD(in(4).r, 0.0, 1.0)};
    m->output = x + (wet - x) * mix;
}

// A run line by line, both lanes at once with each line's positions in registers; per frame
// reverbFrame's operations, the lines summed in the same order.
static void reverbRun(SynthModule* m, int n) {
    ReverbState& s = m->u.reverb;
    Pair* lines = static_cast<Pair*>(m->state);
    const Pair* x = m->inputs[0]->run;
    const Pair *level = m->inputs[1]->run, *time = m->inputs[2]->run, *damping = m->inputs[3]->run;
    const Pair *mixIn = m->inputs[4]->run, *width = m->inputs[5]->run;
    // One entry per frame, so n must not exceed kRunFrames. Taking the lines in the outer loop is
    // valid because a line needs, within a frame, only what earlier lines left in acc[f].
    Lanes input[kRunFrames], feedback[kRunFrames], damp[kRunFrames], acc[kRunFrames];
    for (int f = 0; f < n; ++f) {
        Lanes g = lanes(level[f]);
        input[f] = lanes(x[f].l + x[f].r) * maxL(g * g * g, lanes(0.0));
        feedback[f] = maxL(lanes(time[f]), lanes(0.0)) * lanes(0.28125) + lanes(0.703125);
        damp[f] = minL(maxL(lanes(damping[f]), lanes(0.0)), lanes(1.0));
        acc[f] = lanes(0.0);
    }
    for (int j = 0; j < 12; ++j) {
        // Addressed as plain doubles because the lanes stand at different positions: 2 * p0 is a
        // left sample, 2 * p1 + 1 a right one.
        double* line = &lines[j * kReverbRegion].l;
        int32_t p0 = s.pos[j][0], p1 = s.pos[j][1];
        // The ends must equal those of reverbFrame, since both paths continue from the positions
        // in s.pos.
        const int32_t end0 = kReverbLengths[j] + (j % 2 == 0 ? 0 : 23);
        const int32_t end1 = kReverbLengths[j] + (j % 2 == 0 ? 23 : 0);
        if (j < 8) {
            Lanes d = lanes(s.damp[j]);
            for (int f = 0; f < n; ++f) {
                Lanes y = _mm_loadh_pd(_mm_load_sd(line + 2 * p0), line + 2 * p1 + 1);
                acc[f] = acc[f] + y;
                Lanes v = input[f] + feedback[f] * y;
                d = v + (d - v) * damp[f];
                _mm_store_sd(line + 2 * p0, d);
                _mm_storeh_pd(line + 2 * p1 + 1, d);
                if (++p0 >= end0) p0 = 0;
                if (++p1 >= end1) p1 = 0;
            }
            store(s.damp[j], d);
        } else {
            const Lanes g = lanes(0.6179995536804199);
            for (int f = 0; f < n; ++f) {
                Lanes y = _mm_loadh_pd(_mm_load_sd(line + 2 * p0), line + 2 * p1 + 1);
                Lanes w = acc[f] + g * y;
                _mm_store_sd(line + 2 * p0, w);
                _mm_storeh_pd(line + 2 * p1 + 1, w);
                acc[f] = y - g * w;
                if (++p0 >= end0) p0 = 0;
                if (++p1 >= end1) p1 = 0;
            }
        }
        s.pos[j][0] = p0;
        s.pos[j][1] = p1;
    }
    Lanes dc = lanes(s.dc), prevAcc = lanes(s.prevAcc);
    for (int f = 0; f < n; ++f) {
        dc = dc * lanes(0.99432373046875) + (acc[f] - prevAcc);
        prevAcc = acc[f];
        Lanes wd = minL(maxL(lanes(width[f]), lanes(0.0)), lanes(1.0));
        Lanes swapped = _mm_shuffle_pd(dc, dc, 1);
        Lanes wet = (lanes(1.0) - wd) * lanes(0.5) * swapped + (lanes(1.0) + wd) * lanes(0.5) * dc;
        Lanes mix = minL(maxL(lanes(mixIn[f]), lanes(0.0)), lanes(1.0));
        Lanes xf = lanes(x[f]);
        store(m->run[f], xf + (wet - xf) * mix);
    }
    store(s.dc, dc);
    store(s.prevAcc, prevAcc);
    m->output = m->run[n - 1];
}

// ---- Equalizer (37) -------------------------------------------------------------------------------------

struct EqBand { Pair x1, x2, y1, y2; };
// Highest band first; band b is driven by input 11 - b (input 2 the lowest).
static const float kEqK0[10] = {0.241981f, 0.4485836f, 0.6684055f, 0.8175135f, 0.9041634f,
                                0.9508743f, 0.9751282f, 0.9874849f, 0.9937725f, 0.9968815f};
// Close to (1 - K0) / 2 in each entry, for example (1 - 0.241981) / 2 = 0.3790. That gives each
// band a gain of about 1 at its centre.
static const float kEqK1[10] = {0.3790092f, 0.2757082f, 0.1657972f, 0.0912431f, 0.0479184f,
                                0.0245626f, 0.0124359f, 0.0062571f, 0.0031134f, 0.0015591f};
// With K0 this places the band's centre, where the cosine of the angle per frame is K2 / (1 + K0).
// The first entry gives -0.65, about 16 kHz at 44100 Hz.
static const float kEqK2[10] = {-0.8084507f, 0.605175f, 1.4047184f, 1.7442226f, 1.8848686f,
                                1.9459267f, 1.973875f, 1.9871693f, 1.9936943f, 1.9968624f};

static void initEqualizer(SynthModule* m) { m->state = allocAligned(10 * sizeof(EqBand)); }

static void equalizerControl(SynthModule* m) {
    EqualizerState& s = m->u.eq;
    // With the signal as input 0, band 0 takes its gain from input 10 and band 9 from input 1.
    // Input 0.75 leaves a band at gain 1.
    for (int b = 0; b < 10; ++b) s.gain[b] = pow2((in(m, 10 - b) - pair(0.75)) * pair(128.0 / 6.0));
}

template <class In> static void equalizerFrame(SynthModule* m, In in) {
    EqualizerState& s = m->u.eq;
    EqBand* bands = static_cast<EqBand*>(m->state);
    Pair x = in(0) * pair(0.75);
    Pair out = pair(0.0);
    for (int b = 0; b < 10; ++b) {
        EqBand& e = bands[b];
        Pair y = pair(double(kEqK1[b])) * (x - e.x2) + pair(double(kEqK2[b])) * e.y1 - pair(double(kEqK0[b])) * e.y2;
        // The older value is moved on before the newer one replaces it, here and for y; y has
        // already used both.
        e.x2 = e.x1;
        e.x1 = x;
        e.y2 = e.y1;
        e.y1 = y;
        out += s.gain[b] * y;
    }
    m->output = out;
}

// A run band by band, each band's state in registers (both lanes at once); per frame the same
// operations, summed in band order.
static void equalizerRun(SynthModule* m, int n) {
    EqualizerState& s = m->u.eq;
    EqBand* bands = static_cast<EqBand*>(m->state);
    const Pair* in0 = m->inputs[0]->run;
    Lanes x[kRunFrames], out[kRunFrames];
    for (int f = 0; f < n; ++f) {
        x[f] = lanes(in0[f]) * lanes(0.75);
        out[f] = lanes(0.0);
    }
    // Two bands at a time: two recursions in flight, each frame's sum still in band order.
    struct Band {
        Lanes x1, x2, y1, y2, k0, k1, k2, gain;
        Band(const EqBand& e, int b, const Pair& g)
            : x1(lanes(e.x1)), x2(lanes(e.x2)), y1(lanes(e.y1)), y2(lanes(e.y2)), k0(lanes(double(kEqK0[b]))),
              k1(lanes(double(kEqK1[b]))), k2(lanes(double(kEqK2[b]))), gain(lanes(g)) {}
        // Does one frame of one band as in equalizerFrame, but on copies; the stored band changes
        // only when save is called.
        Lanes step(Lanes xf) {
            Lanes y = k1 * (xf - x2) + k2 * y1 - k0 * y2;
            x2 = x1;
            x1 = xf;
            y2 = y1;
            y1 = y;
            return gain * y;
        }
        void save(EqBand& e) const {
            store(e.x1, x1);
            store(e.x2, x2);
            store(e.y1, y1);
            store(e.y2, y2);
        }
    };
    // Steps by two and reads b + 1, so the number of bands has to stay even.
    for (int b = 0; b < 10; b += 2) {
        Band lo(bands[b], b, s.gain[b]), hi(bands[b + 1], b + 1, s.gain[b + 1]);
        for (int f = 0; f < n; ++f) {
            Lanes first = lo.step(x[f]);
            Lanes second = hi.step(x[f]);
            // Adds from left to right, so the rounding is that of adding one band after the other.
            out[f] = out[f] + first + second;
        }
        lo.save(bands[b]);
        hi.save(bands[b + 1]);
    }
    for (int f = 0; f < n; ++f) store(m->run[f], out[f]);
    m->output = m->run[n - 1];
}

// ---- FormantFilter (57) ---------------------------------------------------------------------------------

struct FormantRecord { Pair b0, a1, a2, y1, y2; };
// Each column describes one resonator. Attenuation counts 6 per halving, so 20 leaves about a
// tenth.
static const int16_t kVowel0[3][5] = {
    {0, 11, 21, 20, 40},          // attenuation
    {40, 80, 100, 120, 120},      // bandwidth, Hz
    {400, 750, 2400, 2600, 2900}, // frequency, Hz
};

// Cosine for the one-time formant set-up: plain series, so both builds agree and the small
// angles of the resonators keep their precision.
static double seriesCos(double x) {
    // Each term is made from the one before, up to x^22, so no large power or factorial is formed.
    // The largest angle used, for 2900 Hz, is about 0.41.
    double x2 = x * x, term = 1.0, sum = 1.0;
    for (int n = 1; n < 12; ++n) {
        term *= -x2 / double((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

template <class In> static void formantFrame(SynthModule* m, In in) {
    // Zero activity in both lanes marks the first call, which allocates the records and computes
    // their coefficients. Setting it back to 0 would repeat the set-up with a new allocation.
    if (m->activity.l == 0.0 && m->activity.r == 0.0) {
        m->activity = pair(1.0);
        FormantRecord* f = static_cast<FormantRecord*>(allocAligned(5 * sizeof(FormantRecord)));
        m->state = f;
        for (int j = 0; j < 5; ++j) {
            double G = kVowel0[0][j], B = kVowel0[1][j], F = kVowel0[2][j];
            // The last factor is 1 / ln 2, which turns pow2 into an exponential: the pole radius
            // is e^(-pi * B / 44100), about 0.997 for 40 Hz.
            double r = pow2(-kPiD * B / 44100.0 * 1.4426950408889634);
            double a1 = 2.0 * r * seriesCos(kTwoPiD * F / 44100.0);
            double a2 = -r * r;
            f[j].a1 = pair(a1);
            f[j].a2 = pair(a2);
            // The bracket brings the resonator's gain at 0 Hz to 1 before the attenuation is
            // applied.
            f[j].b0 = pair((1.0 - a1 - a2) * pow2(-G / 6.0));
        }
    }
    FormantRecord* f = static_cast<FormantRecord*>(m->state);
    const Pair& x = in(0);
    Pair sum = pair(0.0);
    for (int j = 0; j < 5; ++j) {
        Pair y = f[j].b0 * x + f[j].a1 * f[j].y1 + f[j].a2 * f[j].y2;
        f[j].y2 = f[j].y1;
        f[j].y1 = y;
        sum += y;
    }
    m->output = in(1) * sum;
}

// ---- SampleHold (55) ------------------------------------------------------------------------------------

static void sampleHoldControl(SynthModule* m) {
    SampleHoldState& s = m->u.sampleHold;
    uint16_t P = param(m);
    for (int k = 0; k < 2; ++k) {
        double v = lane(in(m, 1), k);
        double rate = cutoffMapping(v, P, lane(synth.currentVoice->increment, k));
        // cutoffMapping has returned twice the increment, and the 0.5 undoes that. Input 0.25 then
        // samples once per period of the voice; 0.34375 lies 12 semitones higher and doubles the
        // rate.
        if (P & 0x80) rate *= 0.5 * pow2((v - 0.25) * 128.0 / 12.0);
        lane(s.rate, k) = rate;
    }
}

template <class In> static void sampleHoldFrame(SynthModule* m, In in) {
    SampleHoldState& s = m->u.sampleHold;
    uint16_t P = param(m);
    for (int k = 0; k < 2; ++k) {
        double& phase = lane(s.phase, k);
        bool take;
        // With bit 0x10 input 1 is a gate: below 0.5 every frame is taken and the output follows
        // input 0, otherwise the last value stays. Phase 0 makes w 0, so there is no glide.
        if (P & 0x10) {
            take = lane(in(1), k) < 0.5;
            if (take) phase = 0.0;
        } else {
            // The phase counts down and a value is taken when it passes below 0. The floor then
            // wraps it: 0.05 - 0.2 = -0.15 becomes 0.85.
            phase -= lane(s.rate, k);
            take = phase < 0.0;
            phase -= floorD(phase);
        }
        if (take) {
            // The old value has to be saved before the next line overwrites it, as the glide
            // starts from it.
            lane(s.previous, k) = lane(s.held, k);
            lane(s.held, k) = lane(in(0), k);
        }
        // w falls along a cosine from near 1 after a take to near 0 before the next. With input 2
        // at 1 the output glides from the previous value to the held one; at 0 it steps at once.
        double w = (1.0 - fastCos(kPiD * phase)) / 2.0;
        lane(m->output, k) = lane(s.held, k) + lane(in(2), k) * w * (lane(s.previous, k) - lane(s.held, k));
    }
}

// ---- DcBlocker (34) -------------------------------------------------------------------------------------

template <class In> static void dcBlockerFrame(SynthModule* m, In in) {
    DcBlockerState& s = m->u.dc;
    const Pair& x = in(0);
    // The cap keeps the pole below 1, so what is stored in the output fades instead of staying for
    // good.
    Pair pole = {minD(in(1).l, 0.9999475479125977), minD(in(1).r, 0.9999475479125977)};
    // On the right m->output is still the last frame's output; it is the filter's only feedback
    // memory.
    m->output = pole * m->output + (x - s.previousIn);
    s.previousIn = x;
}

// A run with both lanes at once, the output and the last input in registers.
static void dcBlockerRun(SynthModule* m, int n) {
    DcBlockerState& s = m->u.dc;
    const Pair *x = m->inputs[0]->run, *poleIn = m->inputs[1]->run;
    // Picks up the recursion from m->output, which is why the last line must store the final frame
    // there.
    Lanes out = lanes(m->output), previous = lanes(s.previousIn);
    for (int f = 0; f < n; ++f) {
        Lanes in = lanes(x[f]);
        out = minL(lanes(poleIn[f]), lanes(0.9999475479125977)) * out + (in - previous);
        previous = in;
        store(m->run[f], out);
    }
    store(s.previousIn, previous);
    m->output = m->run[n - 1];
}

// Every kind here gets a process and a run entry. Reverb, formant filter and DC blocker have no
// control entry, as their frame functions read the inputs themselves.
void registerEffectKinds(ProcessFn* process, InitFn* init, RunFn* run, ControlFn* control) {
    process[KindBiquad] = processControlled<biquadControl, biquadFrame<LiveIn>>;
    // The control table gets the two-lane version and process the per-lane one; both fill the same
    // BiquadState.
    control[KindBiquad] = biquadControlRun;
    run[KindBiquad] = biquadRun;
    process[KindPan] = processControlled<panControl, panFrame<LiveIn>>;
    control[KindPan] = panControl;
    run[KindPan] = runFrames<panFrame<RunIn>>;
    process[KindEnvelopeFollower] = processControlled<followerControl, followerFrame<LiveIn>>;
    control[KindEnvelopeFollower] = followerControl;
    run[KindEnvelopeFollower] = runFrames<followerFrame<RunIn>>;
    process[KindDynamics] = processControlled<dynamicsControl, dynamicsFrame<LiveIn>>;
    control[KindDynamics] = dynamicsControl;
    run[KindDynamics] = dynamicsRun;
    process[KindShaper] = processControlled<shaperControl, shaperFrame<LiveIn>>;
    control[KindShaper] = shaperControl;
    run[KindShaper] = runFrames<shaperFrame<RunIn>>;
    process[KindDelay] = processControlled<delayControl, delayFrame<LiveIn>>;
    control[KindDelay] = delayControl;
    run[KindDelay] = runFrames<delayFrame<RunIn>>;
    init[KindDelay] = initDelay;
    process[KindEcho] = processControlled<echoControl, echoFrame<LiveIn>>;
    control[KindEcho] = echoControl;
    run[KindEcho] = runFrames<echoFrame<RunIn>>;
    init[KindEcho] = initDelay;
    process[KindReverb] = processLazy<reverbFrame<LiveIn>>;
    run[KindReverb] = reverbRun;
    init[KindReverb] = initReverb;
    process[KindEqualizer] = processControlled<equalizerControl, equalizerFrame<LiveIn>>;
    control[KindEqualizer] = equalizerControl;
    run[KindEqualizer] = equalizerRun;
    init[KindEqualizer] = initEqualizer;
    process[KindFormantFilter] = processLazy<formantFrame<LiveIn>>;
    // Has no init entry because formantFrame allocates its records on its first call.
    run[KindFormantFilter] = runFrames<formantFrame<RunIn>>;
    process[KindSampleHold] = processControlled<sampleHoldControl, sampleHoldFrame<LiveIn>>;
    control[KindSampleHold] = sampleHoldControl;
    run[KindSampleHold] = runFrames<sampleHoldFrame<RunIn>>;
    process[KindDcBlocker] = processLazy<dcBlockerFrame<LiveIn>>;
    run[KindDcBlocker] = dcBlockerRun;
}
