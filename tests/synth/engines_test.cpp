// The scheduled engine renders the reference engine's samples bit for bit: the demonstration
// song whole; the same with every module kind inside runs; and small patches that take each path
// a run checks for (noise drawn in voices and shared, voices ending inside runs, an arpeggio, a
// strip falling asleep, a voice that evaluates a shared module first, a cycle through a delay).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "synth/assets.h"
#include "tests/synth/same_samples.h"
#include "tests/synth/synth_fixture.h"

namespace {

struct Render {
    std::vector<float> samples;
    double scheduledShare = 0;  // of the frames, those the scheduled engine ran from its lists
};

Render renderWith(const uint16_t* patch, std::vector<uint8_t> decoded, const std::vector<uint8_t>& bank,
                  SynthEngine engine) {
    Render r;
    r.samples.resize(size_t(songBufferFramesOf(decoded.data())) * 2);
    buildSynthFrom(patch, decoded.data(), bank.empty() ? nullptr : bank.data(), uint32_t(bank.size()));
    synth.engine = engine;
    renderSong(r.samples.data());
    int32_t frames = songTotalFrames(decoded.data());
    r.scheduledShare = frames > 0 ? double(synth.scheduledFrames) / frames : 0.0;
    destroySynth();
    r.samples.resize(size_t(frames) * 2);
    return r;
}

// Renders with both engines and compares every sample; returns the scheduled engine's share.
double expectSameSamples(const uint16_t* patch, const std::vector<uint8_t>& decoded,
                         const std::vector<uint8_t>& bank = {}) {
    Render reference = renderWith(patch, decoded, bank, EngineReference);
    Render scheduled = renderWith(patch, decoded, bank, EngineScheduled);
    sameSamples(reference.samples, scheduled.samples, "the song");
    return scheduled.scheduledShare;
}

// The shipped demonstration song's first `seconds`, decoded.
std::vector<uint8_t> shippedDecoded(int32_t seconds) {
    const uint8_t* song = shippedSong();
    uint32_t L;
    std::memcpy(&L, song + 12, 4);
    std::vector<uint8_t> s(song, song + kSongHeaderBytes + L + 4);
    int32_t total = seconds * kSampleRate;
    std::memcpy(&s[4], &total, 4);
    return s;
}

// A sound bank of three "data" chunks of 16-bit noise with a slow swell (rising zero crossings
// for the wavetable's slicing).
std::vector<uint8_t> syntheticBank() {
    std::vector<uint8_t> bank = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    uint32_t seed = 12345;
    for (int chunk = 0; chunk < 3; ++chunk) {
        const uint32_t bytes = 40000;
        for (char c : {'d', 'a', 't', 'a'}) bank.push_back(uint8_t(c));
        for (int k = 0; k < 4; ++k) bank.push_back(uint8_t(bytes >> (8 * k)));
        for (uint32_t j = 0; j < bytes / 2; ++j) {
            seed = seed * 1664525u + 1013904223u;
            double v = 0.6 * std::sin(j * 0.02 * (chunk + 1)) + 0.2 * (int32_t(seed) / 2147483648.0);
            int16_t s = int16_t(std::lround(v * 32767.0));
            bank.push_back(uint8_t(s & 0xFF));
            bank.push_back(uint8_t((uint16_t(s) >> 8) & 0xFF));
        }
    }
    return bank;
}

std::string readText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Engines : public SynthTest {
protected:
    // Compiles a patch and a song; the synthesiser is built by each render.
    void compile(const std::string& patchText, const std::string& songText) {
        build(patchText, songText);
        destroySynth();
    }
    // Compiles, renders the song with both engines and compares; the scheduled engine's share.
    double renderAlike(const std::string& patchText, const std::string& songText) {
        compile(patchText, songText);
        std::vector<uint16_t> words = patch.words;
        std::vector<uint8_t> decoded = song;
        return expectSameSamples(words.data(), decoded);
    }
};

// As shipped the song's runs stay with the protocol (see below): 12 s keep the sanitizer run short.
TEST_F(Engines, RenderTheDemonstrationSongsOpeningAlike) {
    expectSameSamples(patchWords, shippedDecoded(12));
}

// The demonstration patch has every kind. Its trigger sequencer and its two waveforms that draw
// at each cycle keep the scheduled engine on the protocol; with those swapped for kinds that draw
// nothing, every other kind runs from the lists, the sample players from a bank.
TEST_F(Engines, RenderEveryKindAlikeInsideRuns) {
    std::string text = readText(NOCTIL_SOURCE_DIR "/synth/assets/demo.patch");
    const std::pair<const char*, const char*> swaps[] = {
        {"triggerseq rate=1/4 row=x.xx.x.x row=x..x.xx.", "lfo rate=8lfohz wave=pulse"},
        {"wave=sinehop", "wave=doublepulse"},
        {"wave=smoothrandom", "wave=doubletriangle"},
    };
    for (const auto& [from, to] : swaps) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::strlen(from), to);
    }
    compile(text, kQuietSong);
    std::vector<uint16_t> words = patch.words;
    // Up to the lead's entry: every channel has played.
    double share = expectSameSamples(words.data(), shippedDecoded(26), syntheticBank());
    EXPECT_GT(share, 0.8);
}

// Shared noise and noise in two kinds of voice, hits that end inside runs, an arpeggio, a
// channel whose strip falls asleep after its last notes, and voices reading an LFO that nothing
// evaluates before them (channel 0 reads it too, later in the frame).
const char* kPathsPatch = R"(
lfoA   = lfo rate=3lfohz wave=sine shape=1 +bipolar gain=0.3
hiss   = noise colour=0.5 gain=0.02
quiet  = scale lfoA 0.001
voice hit
  src   = noise
  filt  = biquad src cutoff=0.7 resonance=0.1 type=highpass
  amp   = envelope attack=0 decay=0.08es sustain=0 release=0.05es +exp
  alive = activitygate amp
  out   = voiceoutput filt amp alive
end
voice breath
  src   = noise colour=1
  amp   = envelope attack=0.02es decay=0.1es sustain=0.3 release=0.1es
  alive = activitygate amp
  out   = voiceoutput src amp alive
end
voice tone
  osc   = oscillator wave=saw unison=2 fine=lfoA gain=0.2
  amp   = envelope attack=0.01es decay=0.2es sustain=0.5 release=0.1es
  alive = activitygate amp
  out   = voiceoutput osc amp alive
end
pattern steps loop=0
  100:1:0 80:1:7 - 90:3:12
end
voice arpv
  osc   = oscillator wave=softpulse shape=0.3 gain=0.2
  amp   = envelope attack=0 decay=0.1es sustain=0.3 release=0.05es
  alive = activitygate amp
  out   = voiceoutput osc amp alive
end
hits    = instrument voice=hit keys=0..59 poly=8
breaths = instrument voice=breath keys=60..127 poly=8
tones   = instrument voice=tone poly=8
arps    = instrument voice=arpv keys=36..84 arp=up octaves=2 pattern=steps rate=1/16note poly=8
drums   = mix list0 hiss quiet
channel 0 instruments=hits,breaths signal=drums
channel 1 instruments=tones
channel 2 instruments=arps
)";

const char* kPathsSong = R"(
tempo 120
resolution 4
length 9
phrase beat bars=1
  1:1 C2 1/4 110
  1:2 D2 1/4 90
  1:2:2 C5 1/2 70
  1:3 C2 1/4 110
  1:3:2 D2,E2 1/4 80
  1:4 C5,E5 1/4 60
end
channel 0
  1:1 play beat x3
end
channel 1
  1:1 C4,E4,G4 2 80
  1:3 D4 1/2 70
  2:1 A3,C4 3 90
  3:2 E4 1/4 60
  5:1 C4,G4 4 80
end
channel 2
  2:1 C4,E4 3 90
  6:1 D4 2 80
end
)";

TEST_F(Engines, RenderNoiseVoiceEndsArpeggiosAndSleepingStripsAlike) {
    double share = renderAlike(kPathsPatch, kPathsSong);
    EXPECT_GT(share, 0.5);
}

// Every biquad type and flag in voices whose cutoff follows the envelope, dynamics scaling above
// and below their threshold, and a reverb whose inputs move every frame, all inside runs.
TEST_F(Engines, RenderEveryFilterTypeDynamicsAndReverbAlikeInsideRuns) {
    const char* filters[] = {
        "type=lowpass",         "type=highpass pairs=2", "type=bandpass",         "type=bandpass0 +squared",
        "type=notch",           "type=peak gain=wob",    "type=lowshelf gain=0.9", "type=highshelf gain=0.6 +keytrack",
        "type=lowpass +keytrack",
    };
    std::string voice = "voice filt\n  osc   = oscillator wave=saw unison=1 gain=0.3\n"
                        "  amp   = envelope attack=0.01es decay=0.3es sustain=0.4 release=0.1es\n"
                        "  sweep = scale amp 0.8\n  alive = activitygate amp\n";
    std::string sum = "  all   = sum";
    for (size_t i = 0; i < std::size(filters); ++i) {
        voice += "  f" + std::to_string(i) + " = biquad osc cutoff=sweep resonance=0.2 " + filters[i] + "\n";
        sum += " f" + std::to_string(i);
    }
    voice += sum + "\n  out   = voiceoutput all amp alive\nend\n";
    std::string text = "wob    = lfo rate=2lfohz wave=sine gain=0.5\n" + voice + R"(
tones  = instrument voice=filt poly=8
squash = dynamics list0 sidechain=wob threshold=-20db ratio=-0.3 attack=1ms release=20ms
lift   = dynamics squash threshold=-40db ratio=0.2 attack=0 release=10ms
room   = reverb lift input=0.4 room=wob damping=0.3 wet=wob width=wob
channel 0 instruments=tones signal=room
)";
    double share = renderAlike(text, R"(
tempo 120
resolution 4
length 5
channel 0
  1:1 C3,G3 1 100
  1:3 E4 1/2 70
  2:1 A2,C4,E4 2 90
  3:2 G4 1/4 60
  4:1 D3 1 80
end
)");
    EXPECT_GT(share, 0.8);
}

// A chord, then a note, on channel 0.
const char* kTwoNotesSong = R"(
tempo 120
resolution 4
length 3
channel 0
  1:1 C3,G3 1 100
  2:1 E4 1/2 70
end
)";

// Phases far out, as constants and computed: offsets beyond the fast range of the runs' phase
// arithmetic, and beyond the range of the truncating floor itself.
TEST_F(Engines, RenderOscillatorsWithPhasesFarOutAlike) {
    double share = renderAlike(R"(
voice far
  a     = oscillator wave=triangle shape=0 phase=900000000 gain=0.2
  b     = oscillator wave=sine shape=1 phase=2500000000 gain=0.2
  c     = lfo rate=0.5 wave=triangle phase=2500000000 gain=0.3
  near  = multiply 30000 30000
  d     = oscillator wave=softpulse shape=0.3 phase=near gain=0.2
  both  = sum a b c d
  amp   = envelope attack=0.01es decay=0.3es sustain=0.5 release=0.1es
  alive = activitygate amp
  out   = voiceoutput both amp alive
end
fars = instrument voice=far poly=8
channel 0 instruments=fars
)", kTwoNotesSong);
    EXPECT_GT(share, 0.8);
}

// Oscillators whose increment holds over a run: with a constant phase offset, running backwards
// from a negative frequency, and with a shape that moves or holds.
TEST_F(Engines, RenderSteadyOscillatorsAlike) {
    double share = renderAlike(R"(
voice steady
  amp   = envelope attack=0.05es decay=0.3es sustain=0.5 release=0.1es
  a     = oscillator wave=triangle shape=0.3 phase=0.25 gain=0.2
  b     = oscillator wave=saw shape=0.6 freq=-300hz keytrack=0 gain=0.2
  c     = oscillator wave=softpulse shape=amp unison=1 gain=0.2
  d     = oscillator wave=pulse shape=0.4 pitch=-12st gain=0.2
  e     = oscillator wave=saw shape=0.7 freq=-150hz keytrack=0 phase=0.5 gain=0.2
  all   = sum a b c d e
  alive = activitygate amp
  out   = voiceoutput all amp alive
end
steadies = instrument voice=steady poly=8
channel 0 instruments=steadies
)", kTwoNotesSong);
    EXPECT_GT(share, 0.8);
}

// A run skips a control part whose inputs read as at the module's last control frame in a run;
// one evaluated by the protocol in between, with other inputs, must not be taken for that.
TEST_F(Engines, RecomputeControlPartsTheProtocolChangedInBetween) {
    compile(R"(
level = controller cc=1
voice tone
  osc   = oscillator wave=saw gain=0.3
  amp   = envelope attack=0 decay=1es sustain=1 release=1es
  alive = activitygate amp
  out   = voiceoutput osc amp alive
end
tones = instrument voice=tone poly=8
filt  = biquad list0 cutoff=level resonance=0.3 type=lowpass
channel 0 instruments=tones signal=filt
)", kQuietSong);
    std::vector<uint16_t> words = patch.words;
    std::vector<uint8_t> decoded = song;
    auto render = [&](SynthEngine engine) {
        buildSynthFrom(words.data(), decoded.data(), nullptr, 0);
        synth.engine = engine;
        synth.tempoPair = pair(120.0);
        synth.framesPerTick = 64;
        std::vector<float> out;
        auto frames = [&](int n, bool protocol) {
            for (int i = 0; i < n; i += 64) {
                float tick[2 * 64];
                int k = std::min(64, n - i);
                if (engine == EngineScheduled && !protocol) {
                    renderTickScheduled(tick, k);
                } else {
                    for (int j = 0; j < k; ++j) {
                        Pair p = renderSynthFrame();
                        tick[2 * j] = float(p.l);
                        tick[2 * j + 1] = float(p.r);
                    }
                }
                out.insert(out.end(), tick, tick + 2 * k);
            }
        };
        // The cutoff at one value in runs, at another for one control frame by the protocol, then
        // back at the first in runs.
        noteEvent(0, 100, 48, true);
        controllerEvent(0, 20, 1);
        frames(256, false);
        controllerEvent(0, 100, 1);
        frames(16, true);
        controllerEvent(0, 20, 1);
        frames(256, false);
        double share = double(synth.scheduledFrames) / 528.0;
        destroySynth();
        EXPECT_TRUE(engine == EngineReference || share > 0.8) << share;
        return out;
    };
    std::vector<float> reference = render(EngineReference);
    float peak = 0.0f;
    for (float v : reference) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    sameSamples(reference, render(EngineScheduled), "the cutoff's return");
}

// The patch language keeps the playing voice out of shared modules, but the engine follows the
// words: a shared filter whose cutoff follows the voice, after an instrument whose voices end
// inside runs, reads on each control frame the voice evaluated last in that frame.
TEST_F(Engines, RenderASharedFilterThatFollowsThePlayingVoiceAlike) {
    compile(R"(
voice blip
  osc   = oscillator wave=saw gain=0.3
  amp   = envelope attack=0 decay=0.3es sustain=0 release=0.05es +exp
  alive = activitygate amp
  out   = voiceoutput osc amp alive
end
blips  = instrument voice=blip poly=8
follow = biquad list0 cutoff=0.5 resonance=0.3 type=lowpass
channel 0 instruments=blips signal=follow
)", R"(
tempo 120
resolution 4
length 3
phrase run bars=1
  1:1 C3 1/4 100
  1:1:2 G4 1/4 90
  1:2 E5 1/8 80
  1:2:3 A2 1/4 100
  1:3 D4 1/4 90
  1:3:2 B5 1/8 70
  1:4 F3 1/4 100
  1:4:3 C6 1/8 80
end
channel 0
  1:1 play run x2
end
)");
    std::vector<uint16_t> words = patch.words;
    const int w = patch.nodeWords.at("follow");
    words[size_t(w + 1 + nodeInputCount(words[size_t(w)]))] |= 0x80;  // the cutoff tracks the voice
    std::vector<uint8_t> decoded = song;
    EXPECT_GT(expectSameSamples(words.data(), decoded), 0.5);
}

// Sums and an instrument's mix add in the protocol's order. Large parts that cancel only
// further on leave each order's own rounding in the samples: a mix of a tone and two constants
// of 2^40, and three held voices that each carry their key times 2^40, taken off afterwards.
TEST_F(Engines, SumInTheProtocolsOrderAlike) {
    double share = renderAlike(R"(
voice big
  osc   = oscillator wave=saw gain=0.3
  key   = voicekey scale=1099511627776
  sig   = add osc key
  amp   = envelope attack=0 decay=0.2es sustain=1 release=0.05es
  alive = activitygate amp
  out   = voiceoutput sig amp alive
end
tone   = lfo rate=5lfohz wave=sine shape=1 +bipolar gain=0.3
near   = mix tone 1099511627776 -1099511627776
bigs   = instrument voice=big poly=8
keys   = add list1 -1640677507072
both   = add keys near
channel 1 instruments=bigs signal=both
)", R"(
tempo 120
resolution 4
length 3
channel 1
  1:2 C4,E4,G4 3 100
end
)");
    EXPECT_GT(share, 0.8);
}

// A cycle through a delay: the module where the walk meets it supplies its previous frame. The
// scheduled engine leaves such a graph to the protocol.
TEST_F(Engines, RenderACycleThroughADelayAlike) {
    std::string text = std::string(kPathsPatch) + R"(
voice pluck
  osc   = oscillator wave=triangle gain=0.3
  amp   = envelope attack=0 decay=0.3es sustain=0 release=0.1es +exp
  alive = activitygate amp
  out   = voiceoutput osc amp alive
end
plucks  = instrument voice=pluck poly=8
loop    = mix list3 back
late    = delay loop time=0.003 mode=long
back    = scale late 0.6
channel 3 instruments=plucks signal=loop
)";
    renderAlike(text, std::string(kPathsSong) + "channel 3\n  1:1 C3 1 80\n  3:1 G3 1 80\nend\n");
}

}  // namespace
