// Edge cases of the signal modules: filters, delays, dynamics, pan, envelope, players, triggers.
#include <cmath>
#include <map>
#include <set>

#include "tests/synth/synth_fixture.h"

namespace {

// Stage numbers as EnvelopeState::stage holds them; they have to follow the engine's numbering.
constexpr int kStageDecay = 2;
constexpr int kStageRelease = 4;

// The source stays unset, so the test compares coefficients, not output. The filter at 0.99 has to
// differ: that shows the limit lies above 0.99 and that the equal coefficients come from the
// clamp.
TEST_F(SynthTest, BiquadCutoffClampsJustBelowNyquist) {
    build(R"(
src = controller cc=1
top = biquad src cutoff=1 type=lowpass
over = biquad src cutoff=3 type=lowpass
squared = biquad src cutoff=1.2 type=lowpass +squared
below = biquad src cutoff=0.99 type=lowpass
all = sum top over squared below
channel 0 signal=all
)");
    step(mod("all"));
    const BiquadState& top = mod("top")->u.biquad;
    for (const char* name : {"over", "squared"}) {
        const BiquadState& b = mod(name)->u.biquad;
        EXPECT_EQ(b.b0.l, top.b0.l) << name;
        EXPECT_EQ(b.a1.l, top.a1.l) << name;
        EXPECT_EQ(b.a2.r, top.a2.r) << name;
    }
    EXPECT_NE(mod("below")->u.biquad.b0.l, top.b0.l);
}

// The field N stands for max(1, 2N) stages: 0 gives one, 1 gives two and 2 gives four. Each is
// held against the same number of separate filters in a row. Stepping the sum evaluates s1 to s3
// as well, through the input of s4.
TEST_F(SynthTest, BiquadStageFieldRunsTwiceThatManyStagesAndAtLeastOne) {
    build(R"(
src = controller cc=1
s1 = biquad src cutoff=0.6 resonance=0.2
s2 = biquad s1 cutoff=0.6 resonance=0.2
s3 = biquad s2 cutoff=0.6 resonance=0.2
s4 = biquad s3 cutoff=0.6 resonance=0.2
p0 = biquad src cutoff=0.6 resonance=0.2 pairs=0
p1 = biquad src cutoff=0.6 resonance=0.2 pairs=1
p2 = biquad src cutoff=0.6 resonance=0.2 pairs=2
all = sum s4 p0 p1 p2
channel 0 signal=all
)");
    const struct {
        const char* cascade;
        const char* single;
    } cases[] = {{"p0", "s1"}, {"p1", "s2"}, {"p2", "s4"}};
    // A single impulse followed by silence compares the impulse responses. They must be equal
    // exactly, so the stages have to do the same arithmetic in the same order as the chained
    // filters.
    for (int frame = 0; frame < 64; ++frame) {
        setSource(1, pair(frame == 0 ? 1.0 : 0.0));
        step(mod("all"));
        for (const auto& c : cases) ASSERT_EQ(mod(c.cascade)->output.l, mod(c.single)->output.l) << c.cascade << " frame " << frame;
    }
}

TEST_F(SynthTest, DelayClampsToItsMinimumAndDelaysByTheFormula) {
    build(R"(
src = controller cc=1
longZero = delay src time=0 mode=long
shortTiny = delay src time=0.0005 mode=short
framesTwo = delay src time=2 mode=frames
framesHundred = delay src time=100 mode=frames
longTenth = delay src time=0.01 mode=long
all = sum longZero shortTiny framesTwo framesHundred longTenth
channel 0 signal=all
)");
    // D frames (at least 4) read with the allpass at its integer point: the impulse comes out
    // D - 1 frames after it went in.
    const struct {
        // The first three nodes ask for less than the minimum and land on 4 frames, so they peak
        // at frame 3. The long mode turns 0.01 into 882 frames, which is 0.02 s at 44100 Hz, and
        // peaks at 881.
        const char* node;
        int frame;
    } cases[] = {{"longZero", 3}, {"shortTiny", 3}, {"framesTwo", 3}, {"framesHundred", 99}, {"longTenth", 881}};
    // Holds the last frame on which a node exceeded 0.5, so a late second peak would fail too. A
    // node that never peaks reads as 0, which matches no expected frame.
    std::map<std::string, int> seen;
    for (int frame = 0; frame < 1000; ++frame) {
        setSource(1, pair(frame == 0 ? 1.0 : 0.0));
        step(mod("all"));
        for (const auto& c : cases)
            if (std::fabs(mod(c.node)->output.l) > 0.5) seen[c.node] = frame;
    }
    for (const auto& c : cases) EXPECT_EQ(seen[c.node], c.frame) << c.node;
}

// A feedback of 4 must act exactly like a feedback of 1, since both are clamped to kTop.
// Unclamped, 4 would make each echo louder than the one before.
TEST_F(SynthTest, EchoFeedbackIsClampedSoEchoesDieAway) {
    build(R"(
src = controller cc=1
one = echo src time=100 mode=frames feedback=1 damping=0 wet=1
four = echo src time=100 mode=frames feedback=4 damping=0 wet=1
all = sum one four
channel 0 signal=all
)");
    std::vector<double> peaks;
    for (int frame = 0; frame < 100 * 40; ++frame) {
        setSource(1, pair(frame == 0 ? 1.0 : 0.0));
        step(mod("all"));
        ASSERT_EQ(mod("one")->output.l, mod("four")->output.l) << frame;
        // With 100 frames of delay the echoes come 99 frames apart, at 99, 198 and so on up to
        // 3960. That gives 40 peaks in the 4000 frames, enough for the count checked below.
        if (frame % 99 == 0 && frame > 0) peaks.push_back(mod("one")->output.l);
    }
    EXPECT_EQ(mod("one")->u.delay.feedback.l, kTop);
    ASSERT_GT(peaks.size(), 30u);
    EXPECT_NEAR(peaks[0], 1.0, 1e-9);
    for (size_t i = 1; i < peaks.size(); ++i) EXPECT_LT(peaks[i], peaks[i - 1]) << "echo " << i;
}

TEST_F(SynthTest, DynamicsWithRatioZeroLeavesTheSignalUnchanged) {
    build(R"(
src = controller cc=1
loud = dynamics src threshold=-30db ratio=0
quiet = dynamics src threshold=0db ratio=0
all = sum loud quiet
channel 0 signal=all
)");
    for (int frame = 0; frame < 400; ++frame) {
        // The left lane swings up to 0.9, well over the -30 dB threshold of about 0.032, while the
        // right lane stays within 0.02, below it. Neither may change when the ratio is 0.
        Pair x = {std::sin(frame * 0.05) * 0.9, std::cos(frame * 0.031) * 0.02};
        setSource(1, x);
        step(mod("all"));
        // r = pow2(0) is the polynomial's 0.99999999997, so unchanged to a few parts in 1e9.
        ASSERT_NEAR(mod("loud")->output.l, x.l, 2e-9);
        ASSERT_NEAR(mod("loud")->output.r, x.r, 2e-9);
        ASSERT_NEAR(mod("quiet")->output.l, x.l, 2e-9);
    }
}

TEST_F(SynthTest, DynamicsBelowZeroCompressesAboveTheThreshold) {
    build(R"(
src = controller cc=1
comp = dynamics src threshold=-12db ratio=-0.2 attack=0.1ms release=1ms
channel 0 signal=comp
)");
    // 2000 frames are about 45 ms, long against the 0.1 ms attack, so the gain has settled when it
    // is read.
    for (int frame = 0; frame < 2000; ++frame) {
        setSource(1, pair(0.9));
        step(mod("comp"));
    }
    // An input of 0.9 is about 11 dB over the threshold. The bound of 0.54 asks for at least 4.4
    // dB of reduction, not for an exact curve.
    EXPECT_LT(mod("comp")->output.l, 0.9 * 0.6);
    EXPECT_GT(mod("comp")->output.l, 0.0);
}

TEST_F(SynthTest, PanAtHalfScalesBothLanesBySqrtHalf) {
    build(R"(
src = controller cc=1
centre = pan src position=0.5
left = pan src position=0
channel 0 signal=centre
channel 1 signal=left
)");
    setSource(1, {0.8, -0.4});
    step(mod("centre"));
    EXPECT_DOUBLE_EQ(mod("centre")->output.l, 0.8 * std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(mod("centre")->output.r, -0.4 * std::sqrt(0.5));
    // The step above used up the control frame. The second pan has not been evaluated yet and
    // needs a control frame to work out its gains from its position.
    skipToControlFrame();
    step(mod("left"));
    EXPECT_DOUBLE_EQ(mod("left")->output.l, 0.8);
    EXPECT_DOUBLE_EQ(mod("left")->output.r, 0.0);
}

// ATTACK is a placeholder, so this text must go through withAttack before it is built. The
// envelope is the voice's signal, with a constant 1 as its level.
const char* kEnvelopePatch = R"(
voice v
  env = envelope attack=ATTACK decay=0.5es sustain=0.5 release=0.5es
  alive = activitygate env
  out = voiceoutput env 1 alive
end
inst = instrument voice=v
channel 0 instruments=inst
)";

std::string withAttack(const char* attack) {
    std::string s = kEnvelopePatch;
    // The search is case-sensitive and so passes over the lower-case "attack=" in front of the
    // placeholder. The 6 is the placeholder's length.
    s.replace(s.find("ATTACK"), 6, attack);
    return s;
}

TEST_F(SynthTest, EnvelopeWithAttackZeroReachesOneAndDecaysFromTheFirstFrame) {
    build(withAttack("0"));
    noteEvent(0, 100, 60, true);
    step(mod("inst"));
    // A reference into the module's state, so each later step shows through it without another
    // lookup. Index 0 is where the first note's voice keeps its values.
    const EnvelopeState& e = mod("v.env")->u.env;
    EXPECT_EQ(e.level[0], 1.0);
    EXPECT_EQ(e.stage[0], kStageDecay);
    step(mod("inst"));
    // The second frame must already have fallen from 1, but not yet to the sustain level of 0.5.
    EXPECT_LT(e.level[0], 1.0);
    EXPECT_GT(e.level[0], 0.5);
}

TEST_F(SynthTest, EnvelopeReleasedDuringAttackReleasesFromItsCurrentLevel) {
    build(withAttack("1es"));
    noteEvent(0, 100, 60, true);
    for (int i = 0; i < 40; ++i) step(mod("inst"));
    const EnvelopeState& e = mod("v.env")->u.env;
    double before = e.level[0];
    ASSERT_GT(before, 0.0);
    // After 40 frames the attack is still under 0.01, far from both the peak and the sustain
    // level. A release that started from either of those would jump above this value and fail
    // below.
    ASSERT_LT(before, 0.01);
    noteEvent(0, 0, 60, false);
    // The envelope takes up the note's end on a control frame, so the test moves to one before it
    // steps.
    skipToControlFrame();
    step(mod("inst"));
    EXPECT_EQ(e.stage[0], kStageRelease);
    EXPECT_LE(e.level[0], before);
    EXPECT_GT(e.level[0], 0.0);
    for (int i = 0; i < 100; ++i) {
        double last = e.level[0];
        step(mod("inst"));
        ASSERT_LE(e.level[0], last);
    }
}

// "data" chunk of 8 samples: 1000, 2000, ... 8000.
std::vector<uint8_t> rampBank() {
    // The chunk's size field is 16 bytes, for 8 samples of two bytes each, low byte first. The
    // size in the RIFF header is left at 0.
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0};
    for (int j = 0; j < 8; ++j) {
        int16_t s = int16_t(1000 * (j + 1));
        b.push_back(uint8_t(s & 0xFF));
        b.push_back(uint8_t(s >> 8));
    }
    return b;
}

// Halfway into 16 pairs is pair 8, so frames 0 to 7 play pairs 8 to 15. The envelope holds at 1
// the whole time, so the silence after them comes from the player reaching its end and not from
// the voice stopping.
TEST_F(SynthTest, OneShotFromHalfwayPlaysTheSecondHalfOnce) {
    build(R"(
voice v
  sel = sample index=0
  play = oneshot sel start=0.5
  env = envelope attack=0 decay=0 sustain=1 release=1es
  alive = activitygate env
  out = voiceoutput play 1 alive
end
inst = instrument voice=v
channel 0 instruments=inst
)", kQuietSong, rampBank());
    ASSERT_EQ(sampleBank.sampleLength[0], 16u);
    noteEvent(0, 100, 60, true);
    std::vector<double> out;
    for (int i = 0; i < 40; ++i) {
        step(mod("inst"));
        out.push_back(mod("v.play")->output.l);
    }
    // Pairs 8..15 hold source samples 4..7, each twice. The pitch ratio pow2(0) is a hair below
    // 1, so the read point lags the pair index by a few parts in 1e11.
    const double expected[8] = {5000, 5000, 6000, 6000, 7000, 7000, 8000, 8000};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], expected[i] / 32768.0, 1e-9) << i;
    for (int i = 8; i < 40; ++i) EXPECT_EQ(out[i], 0.0) << i;
}

// No bank is passed to build, so index 3 has nothing to select. The envelope sustains at 1 and
// keeps the voice sounding, which leaves the players as the source of the exact zeros.
TEST_F(SynthTest, SamplePlayersAreSilentWithoutABank) {
    build(R"(
voice v
  sel = sample index=3
  play = oneshot sel
  table = wavetable sel length=64 count=4
  both = add play table
  env = envelope attack=0 decay=0 sustain=1
  alive = activitygate env
  out = voiceoutput both 1 alive
end
inst = instrument voice=v
channel 0 instruments=inst
)");
    noteEvent(0, 100, 60, true);
    for (int i = 0; i < 64; ++i) {
        step(mod("inst"));
        ASSERT_EQ(mod("inst")->output.l, 0.0);
    }
}

TEST_F(SynthTest, TriggerSequencerWithOneRowStepsEverySixteenthOfABeat) {
    build(R"(
seq = triggerseq rate=1/16 row=x.x..xx.
channel 0 signal=seq
)");
    const int row[8] = {1, 0, 1, 0, 0, 1, 1, 0};
    const double stepFrames = 60.0 * 44100.0 / 120.0 / 16.0;  // 1378.125
    int frame = 0;
    for (int k = 0; k < 20; ++k) {
        // Reading in the middle of a step keeps the check clear of the fractional step length:
        // step 0 is read at frame 689, step 1 at 2067. Twenty steps also pass the end of the
        // eight-step row twice.
        int middle = int((k + 0.5) * stepFrames);
        while (frame < middle) {
            step(mod("seq"));
            ++frame;
        }
        EXPECT_EQ(mod("seq")->output.l, double(row[k % 8])) << "step " << k;
        EXPECT_EQ(mod("seq")->output.r, double(row[k % 8])) << "step " << k;
    }
}

TEST_F(SynthTest, TriggerEdgeGivesOneFrameAtEachUpwardCrossing) {
    build(R"(
src = controller cc=1
edge = triggeredge src
channel 0 signal=edge
)");
    // The threshold of 0.5 counts as high: 0.2 to 0.5 fires, and the second 0.5 does not. A new
    // edge needs a value below 0.5 first, as 0.49 before 0.51 shows.
    const double in[] = {0, 0.6, 0.7, 0.2, 0.5, 0.5, 0.4, 1, 1, 0.49, 0.51};
    const double out[] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; ++i) {
        setSource(1, pair(in[i]));
        EXPECT_EQ(step(mod("edge")).l, out[i]) << i;
    }
}

TEST_F(SynthTest, LfoPolarityFlagsMapTheWaveform) {
    build(R"(
unipolar = lfo rate=0.6 wave=pulse shape=0.5
negative = lfo rate=0.6 wave=pulse shape=0.5 +negative
bipolar = lfo rate=0.6 wave=pulse shape=0.5 +bipolar
all = sum unipolar negative bipolar
channel 0 signal=all
)");
    const struct {
        const char* node;
        double low, high;
    } cases[] = {{"unipolar", 0, 1}, {"negative", -1, 0}, {"bipolar", -1, 1}};
    // Sets of exact values: a single sample between the two levels, or a level never reached
    // within the 20000 frames, makes a set differ from the expected pair.
    std::map<std::string, std::set<double>> values;
    for (int i = 0; i < 20000; ++i) {
        step(mod("all"));
        for (const auto& c : cases) values[c.node].insert(mod(c.node)->output.l);
    }
    for (const auto& c : cases) EXPECT_EQ(values[c.node], (std::set<double>{c.low, c.high})) << c.node;
}

TEST_F(SynthTest, PulseShapeHalfIsASquareAndShapeZeroOneIncrementWide) {
    build(R"(
square = oscillator freq=441hz wave=pulse shape=0.5 keytrack=0
narrow = oscillator freq=441hz wave=pulse shape=0 keytrack=0
all = sum square narrow
channel 0 signal=all
)");
    // Counts frames above zero. At 441 Hz a cycle is 100 frames, so 1000 frames hold ten cycles,
    // and half of them should be high for the square. The tolerances allow for rounding of the
    // phase at the edges.
    int high[2] = {0, 0};
    for (int i = 0; i < 1000; ++i) {
        step(mod("all"));
        high[0] += mod("square")->output.l > 0;
        high[1] += mod("narrow")->output.l > 0;
    }
    EXPECT_NEAR(high[0], 500, 2);
    EXPECT_NEAR(high[1], 10, 1);  // 100-frame cycles, one frame each
}

TEST_F(SynthTest, MonoAndStereoConstantsFillTheirLanes) {
    build(R"(
a = add 0.3 0.1|0.9
channel 0 signal=a
)");
    int w = patch.nodeWords.at("a");
    // The input words follow the module's own word and are indices into synth.modules. A constant
    // is therefore read like any other module's output, and its index range tells mono from
    // stereo.
    int mono = patch.words[w + 1], stereo = patch.words[w + 2];
    EXPECT_GE(mono, kMonoConstBase);
    EXPECT_LT(mono, kStereoConstBase);
    EXPECT_EQ(stereo, kStereoConstBase);  // the first stereo constant, right lane from word 2560
    // Constants are stored as floats and widened, so the expected value is double(0.3f), which
    // differs from 0.3 by about 1.2e-8. The addition itself is done in double.
    EXPECT_EQ(synth.modules[mono]->output.l, double(0.3f));
    EXPECT_EQ(synth.modules[mono]->output.r, double(0.3f));
    EXPECT_EQ(synth.modules[stereo]->output.l, double(0.1f));
    EXPECT_EQ(synth.modules[stereo]->output.r, double(0.9f));
    Pair out = step(mod("a"));
    EXPECT_EQ(out.l, double(0.3f) + double(0.1f));
    EXPECT_EQ(out.r, double(0.3f) + double(0.9f));
}

}  // namespace
