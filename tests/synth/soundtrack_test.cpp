// The show's soundtrack (synth/assets/show.patch and show.song): the show links exactly these
// sources, every cut of the shot list is struck, and passages render finite, identically twice and
// within the level bounds. The whole song takes about a minute to render, so the renders here
// are excerpts cut out of the song at a section start.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "synth/assets.h"
#include "synth/audio.h"
#include "synth/synth.h"
#include "tests/synth/loudness.h"
#include "tests/synth/same_samples.h"
#include "tests/synth/shot_cuts.h"
#include "tools/soundcheck/song_edit.h"
#include "tools/soundcheck/band_levels.h"
#include "tools/synth/patch_compiler.h"
#include "tools/synth/song_compiler.h"

namespace {

struct Sources {
    PatchResult patch;
    SongResult song;
    std::vector<uint8_t> decoded;  // the song's block list after decoding
};

const Sources& sources() {
    static Sources s = [] {
        Sources r;
        std::string text;
        AssetError e;
        EXPECT_TRUE(readFile(NOCTIL_SOURCE_DIR "/synth/assets/show.patch", &text));
        EXPECT_TRUE(compilePatch(text, "show.patch", &r.patch, &e)) << e.text();
        EXPECT_TRUE(readFile(NOCTIL_SOURCE_DIR "/synth/assets/show.song", &text));
        EXPECT_TRUE(compileSong(text, "show.song", &r.song, &e)) << e.text();
        r.decoded = r.song.bytes;
        if (!r.decoded.empty()) decodeSong(r.decoded.data());
        return r;
    }();
    return s;
}

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

struct Event {
    uint32_t header;  // channel, type and controller; count 1
    uint32_t tick;
    uint8_t data, velocity;
};

// Every event of a decoded song, block by block.
std::vector<Event> events(const std::vector<uint8_t>& decoded) {
    std::vector<Event> out;
    const uint8_t* p = decoded.data() + kSongHeaderBytes;
    for (uint32_t h = read32(p); h != kSongEndMarker; h = read32(p)) {
        uint32_t n = h & 0xFFFF;
        const uint8_t* b = p + 4;
        bool noteOn = ((h >> 24) & 15) == kEventNoteOn;
        for (uint32_t i = 0; i < n; ++i)
            out.push_back({(h & 0xFFFF0000u) | 1u, b[i] | uint32_t(b[n + i]) << 8 | uint32_t(b[2 * n + i]) << 16,
                           b[3 * n + i], noteOn ? b[4 * n + i] : uint8_t(0)});
        p += blockBytes(h);
    }
    return out;
}

bool isNoteOn(const Event& e) { return ((e.header >> 24) & 15) == kEventNoteOn; }
int channelOf(const Event& e) { return int(e.header >> 28); }
double eventMs(const Event& e) { return double(e.tick) * kFramesPerTick * 1000.0 / kSampleRate; }

// Renders a decoded song with the shipped patch, as the render thread does, by the given engine;
// `scheduledFrames` (if given) receives the frames the scheduled engine ran from its lists.
std::vector<float> render(const std::vector<uint8_t>& decoded, SynthEngine engine = EngineScheduled,
                          uint64_t* scheduledFrames = nullptr) {
    std::vector<float> out(size_t(songBufferFramesOf(decoded.data())) * 2);
    buildSynthFrom(patchWords, decoded.data(), nullptr, 0);
    synth.engine = engine;
    renderSong(out.data());
    if (scheduledFrames) *scheduledFrames = synth.scheduledFrames;
    destroySynth();
    out.resize(size_t(songTotalFrames(decoded.data())) * 2);
    return out;
}

int64_t sectionFrame(const std::string& name) {
    for (const SongSection& s : sources().song.sections)
        if (s.name == name) return s.frame;
    ADD_FAILURE() << "no section " << name;
    return 0;
}

// The song from a section's start for a few seconds, with the given channels and hushes.
std::vector<float> renderSection(const std::string& name, double seconds, SongEdit edit = {}) {
    edit.fromTick = uint32_t(sectionFrame(name) / kFramesPerTick);
    edit.frames = int32_t(seconds * kSampleRate);
    return render(editSong(sources().decoded.data(), edit));
}

struct Levels {
    double peak = 0, rms = 0, dc[2] = {0, 0};
    double quietestWindow = 1;  // RMS of the quietest 100 ms window
};

Levels measure(const std::vector<float>& s, size_t fromFrame = 0) {
    Levels l;
    size_t frames = s.size() / 2, window = kSampleRate / 10;
    double sum = 0, windowSum = 0;
    for (size_t f = fromFrame; f < frames; ++f) {
        for (int k = 0; k < 2; ++k) {
            double v = s[2 * f + k];
            l.peak = std::max(l.peak, std::fabs(v));
            sum += v * v;
            windowSum += v * v;
            l.dc[k] += v;
        }
        if ((f - fromFrame + 1) % window == 0) {
            l.quietestWindow = std::min(l.quietestWindow, std::sqrt(windowSum / (2.0 * window)));
            windowSum = 0;
        }
    }
    double n = double(frames - fromFrame);
    l.rms = std::sqrt(sum / (2 * n));
    l.dc[0] /= n;
    l.dc[1] /= n;
    return l;
}

double dB(double v) { return 20.0 * std::log10(v); }

// The song language's sections, which the form above is written in.
TEST(SoundtrackSections, AreRecordedAndPlaceChannelEventsFromTheirStart) {
    SongResult r;
    AssetError e;
    ASSERT_TRUE(compileSong(R"(
tempo 120
resolution 4
section intro 1:1
section verse 2:3
section outro verse+2:1
length outro+1:2
channel 0
  verse C4 1
  verse+1:2:1 D4 1/4
  outro E4 1/4
end
)", "t.song", &r, &e)) << e.text();
    ASSERT_EQ(r.sections.size(), 3u);
    EXPECT_EQ(r.sections[1].name, "verse");
    EXPECT_EQ(r.sections[1].tick, 6 * 4);        // bar 2, beat 3: six beats of four ticks
    EXPECT_EQ(r.sections[1].frame, 6 * 22050);   // half a second a beat
    EXPECT_EQ(r.sections[2].tick, (6 + 4) * 4);  // a bar after the verse's start
    EXPECT_EQ(r.totalFrames, 11 * 22050);
    std::vector<uint8_t> d = r.bytes;
    decodeSong(d.data());
    std::vector<uint32_t> onFrames;
    for (const Event& ev : events(d))
        if (((ev.header >> 24) & 15) == kEventNoteOn) onFrames.push_back(ev.tick * kFramesPerTick);
    std::vector<uint32_t> want = {6 * 22050, 7 * 22050 + 5512, 10 * 22050};
    ASSERT_EQ(onFrames.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(double(onFrames[i]), double(want[i]), 32.0) << i;
}

TEST(SoundtrackSections, MisusedSectionsAreRefused) {
    struct Bad {
        const char* body;
        const char* cause;
    };
    const Bad cases[] = {
        {"section a 1:1\nsection a 2:1\nlength 3\n", "already declared"},
        {"section a\nlength 3\n", "expected: section NAME"},
        {"section end 2:1\nlength 3\n", "cannot name a section"},
        {"length 3\nchannel 0\n  b C4 1\nend\n", "not a section declared above"},
        {"section a 2:1\nlength 3\nphrase p\n  a C4 1\nend\nchannel 0\n  1:1 play p\nend\n", "channel bodies"},
    };
    for (const Bad& c : cases) {
        SongResult r;
        AssetError e;
        EXPECT_FALSE(compileSong(std::string("tempo 120\n") + c.body, "t.song", &r, &e)) << c.body;
        EXPECT_NE(e.cause.find(c.cause), std::string::npos) << e.text();
    }
}

// Cuts and syncs pin musical positions to show times; the tempo bends between them.
TEST(SoundtrackCuts, PinPositionsToShowTimesAndBendTheTempoBetween) {
    SongResult r;
    AssetError e;
    ASSERT_TRUE(compileSong(R"(
tempo 120
resolution 4
cut 0 1:1
cut 2100 2:1
sync 4000 3:1
length 5:1
channel 0
  1:3 C4 1
  2:1 D4 1
  2:3 E4 1
  4:1 F4 1
end
)", "t.song", &r, &e)) << e.text();
    ASSERT_EQ(r.anchors.size(), 3u);
    EXPECT_TRUE(r.anchors[0].cut);
    EXPECT_TRUE(r.anchors[1].cut);
    EXPECT_FALSE(r.anchors[2].cut);
    EXPECT_EQ(r.anchors[1].ms, 2100);
    EXPECT_EQ(r.anchors[1].tick, 16);
    EXPECT_EQ(r.anchors[1].frame, 92610);
    EXPECT_EQ(r.totalFrames, 8 * kSampleRate);  // the song's own tempo after the last anchor
    std::vector<uint8_t> d = r.bytes;
    decodeSong(d.data());
    std::vector<double> onMs;
    for (const Event& ev : events(d))
        if (isNoteOn(ev)) onMs.push_back(eventMs(ev));
    // Halfway through the first stretch, on both anchors, halfway through the second, and a
    // bar at 120 bpm after the last.
    const double want[] = {1050, 2100, 3050, 6000};
    ASSERT_EQ(onMs.size(), std::size(want));
    for (size_t i = 0; i < onMs.size(); ++i) EXPECT_NEAR(onMs[i], want[i], 0.8) << i;
}

TEST(SoundtrackCuts, MisplacedCutsAreRefused) {
    struct Bad {
        const char* body;
        const char* cause;
    };
    const Bad cases[] = {
        {"cut 2000 2:1\ncut 1900 3:1\nlength 5\n", "must come after"},
        {"cut 2000 2:1\nsync 3000 2:1\nlength 5\n", "must come after"},
        {"cut 500 2:1\nlength 5\n", "bends the tempo to 480 bpm"},
        {"cut 2:1\nlength 5\n", "expected: cut MS"},
        {"sync -5 2:1\nlength 5\n", "expected: sync MS"},
        {"cut 2000 verse\nlength 5\n", "not a section declared above"},
        {"cut 16000 9:1\nlength 5\n", "at or after the song's length"},
    };
    for (const Bad& c : cases) {
        SongResult r;
        AssetError e;
        EXPECT_FALSE(compileSong(std::string("tempo 120\n") + c.body, "t.song", &r, &e)) << c.body;
        EXPECT_NE(e.cause.find(c.cause), std::string::npos) << e.text();
    }
}

TEST(Soundtrack, TheShowLinksTheSourcesInSynthAssets) {
    const Sources& s = sources();
    ASSERT_FALSE(s.patch.words.empty());
    ASSERT_EQ(patchWordCount, s.patch.words.size());
    EXPECT_EQ(std::memcmp(patchWords, s.patch.words.data(), patchWordCount * 2), 0);
    ASSERT_EQ(songFrames(), uint32_t(s.song.totalFrames));
    const uint8_t* shipped = shippedSong();
    ASSERT_EQ(read32(shipped + 12) + kSongHeaderBytes + 4, s.decoded.size());
    EXPECT_EQ(std::memcmp(shipped, s.decoded.data(), s.decoded.size()), 0);
    // The music outlasts the show (235 s) so that releases and tails finish while it plays.
    EXPECT_GT(s.song.totalFrames, 235 * kSampleRate);
    EXPECT_LE(s.patch.deferredBound, uint64_t(kDeferredCapacity));
}

// Notes that are struck and heard through the mix (show.patch's key ranges): kick, snare, clap
// and crash, toms and booms, impacts, bass and lead; hats, pads, bells and voices do not count.
bool isStrike(const Event& e) {
    if (!isNoteOn(e) || e.velocity < 64) return false;
    int note = e.data;
    switch (channelOf(e)) {
        case 0: case 1: case 5: case 9: return true;
        case 2: return (note >= 38 && note <= 40) || (note >= 49 && note <= 51);  // snare, clap; crash
        case 7: return note <= 23;
        default: return false;
    }
}

TEST(Soundtrack, EveryCutOfTheShotListIsMarkedAndStruckWithinTenMilliseconds) {
    const std::vector<int32_t> cuts = shotListCuts();
    ASSERT_EQ(cuts.size(), 34u);
    std::vector<int32_t> marked;
    for (const SongAnchor& a : sources().song.anchors)
        if (a.cut) marked.push_back(a.ms);
    EXPECT_EQ(marked, cuts) << "the song's cut lines and the shot list disagree";
    std::vector<Event> all = events(sources().decoded);
    for (size_t i = 1; i < cuts.size(); ++i) {
        double nearest = 1e9;
        for (const Event& e : all)
            if (isStrike(e) && std::fabs(eventMs(e) - cuts[i]) < std::fabs(nearest)) nearest = eventMs(e) - cuts[i];
        EXPECT_LE(std::fabs(nearest), 10.0) << "cut " << i << " at " << cuts[i] << " ms: nearest strike " << nearest << " ms away";
    }
}

// Crashes and risers mark a change: a crash starts and a riser ends on a cut (or on the fade).
TEST(Soundtrack, CrashesStartAndRisersEndOnTheCuts) {
    std::vector<double> marks;
    for (const SongAnchor& a : sources().song.anchors) marks.push_back(a.ms);
    auto nearMark = [&](double ms) {
        for (double m : marks)
            if (std::fabs(ms - m) <= 10.0) return true;
        return false;
    };
    int crashes = 0, risers = 0;
    for (const Event& e : events(sources().decoded)) {
        bool crash = channelOf(e) == 2 && isNoteOn(e) && e.data >= 49 && e.data <= 51;
        bool riserEnd = channelOf(e) == 7 && ((e.header >> 24) & 15) == kEventNoteOff && e.data >= 60 && e.data <= 119;
        if (crash) ++crashes;
        if (riserEnd) ++risers;
        if (crash || riserEnd) {
            EXPECT_TRUE(nearMark(eventMs(e))) << (crash ? "crash at " : "riser ends at ") << eventMs(e) << " ms";
        }
    }
    EXPECT_GT(crashes, 10);
    EXPECT_GT(risers, 4);
}

// Sections start on cuts, and between two anchors of the tempo map every event sits on that
// stretch's sixteenth grid.
TEST(Soundtrack, SectionsStartOnCutsAndEventsLieOnTheBentSixteenthGrid) {
    const Sources& s = sources();
    const std::vector<SongAnchor>& anchors = s.song.anchors;
    ASSERT_GT(anchors.size(), 2u);
    for (const SongSection& sec : s.song.sections) {
        bool onAnchor = false;
        for (const SongAnchor& a : anchors) onAnchor |= a.tick == sec.tick;
        EXPECT_TRUE(onAnchor) << sec.name << " does not start on a cut";
    }
    // The song is written in sixteenths; the compiler's tick is one of them.
    ASSERT_EQ(s.song.resolution, 4);
    std::vector<Event> all = events(s.decoded);
    ASSERT_GT(all.size(), 1000u);
    uint32_t lastOn = 0;
    for (const Event& e : all) {
        double frame = double(e.tick) * kFramesPerTick;
        size_t i = 0;
        while (i + 1 < anchors.size() && double(anchors[i + 1].frame) <= frame + kFramesPerTick) ++i;
        const SongAnchor& a = anchors[i];
        // After the last anchor the song's own tempo runs on.
        double sixteenth = i + 1 < anchors.size()
            ? double(anchors[i + 1].frame - a.frame) / double(anchors[i + 1].tick - a.tick)
            : 60.0 * kSampleRate / (s.song.tempo * s.song.resolution);
        double offGrid = std::fabs(frame - a.frame - std::round((frame - a.frame) / sixteenth) * sixteenth);
        // The compiler rounds each event to the nearest 64-frame engine tick.
        EXPECT_LE(offGrid, kFramesPerTick) << "event at frame " << frame;
        if (isNoteOn(e)) lastOn = std::max(lastOn, e.tick);
    }
    EXPECT_LT(double(lastOn) * kFramesPerTick / kSampleRate, 235.0);
}

// The loudest passage (the columns falling) and the climax: finite, limited, centred, never silent.
TEST(Soundtrack, LoudPassagesRenderIdenticallyAndWithinTheLevelBounds) {
    struct Passage {
        const char* section;
        double seconds, minRmsDb, maxRmsDb;
    };
    for (const Passage& p : {Passage{"fall", 6.0, -18.0, -8.0}, Passage{"climax", 4.0, -20.0, -9.0}}) {
        std::vector<float> a = renderSection(p.section, p.seconds);
        std::vector<float> b = renderSection(p.section, p.seconds);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << p.section;
        for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(std::isfinite(a[i])) << p.section << " sample " << i;
        Levels l = measure(a);
        EXPECT_LE(truePeakDb(a), -1.0) << p.section << " (true peak, dBTP)";
        EXPECT_GE(dB(l.rms), p.minRmsDb) << p.section;
        EXPECT_LE(dB(l.rms), p.maxRmsDb) << p.section;
        EXPECT_LT(std::fabs(l.dc[0]), 1e-3) << p.section;
        EXPECT_LT(std::fabs(l.dc[1]), 1e-3) << p.section;
        EXPECT_GT(dB(l.quietestWindow), -40.0) << p.section;
    }
}

// The whole song, once (about a minute of CPU): the limiter keeps true peaks under -1 dBTP
// everywhere, and the programme loudness suits playback beside other music.
TEST(Soundtrack, TheWholeSongKeepsTruePeaksAndLoudnessWithinTheLimits) {
    std::vector<float> song = render(sources().decoded);
    EXPECT_LE(truePeakDb(song), -1.0) << "dBTP";
    double lufs = integratedLoudness(song);
    EXPECT_GE(lufs, -14.0) << "LUFS";
    EXPECT_LE(lufs, -10.0) << "LUFS";
}

// Where a theme sings it stands at least 6 dB above the rest of the mix in its own bands (the
// melody channels alone against the mix with them hushed, whose notes still make the pad and the
// arp give way), and the climax's top stays well under its bass.
TEST(Soundtrack, ThemesStandAboveTheMixAndTheClimaxTopStaysUnderItsBass) {
    for (const char* section : {"sung", "city", "interior", "climax"}) {
        SongEdit melody;
        for (int c = 0; c < 15; ++c) melody.keep[c] = c == 5 || c == 6;  // 15: the master strip's clock
        SongEdit under;
        under.hush[5] = under.hush[6] = true;
        double margin = melodyMarginDb(renderSection(section, 8.0, melody), renderSection(section, 8.0, under), 500, 8000);
        EXPECT_GE(margin, 6.0) << section << ": the melody " << margin << " dB above the rest";
    }
    std::vector<float> climax = renderSection("climax", 8.0);
    std::vector<double> bands = bandPower(climax, 500, 8000, {62.5, 4000.0}, 1.0);
    EXPECT_LE(powerDb(bands[1]), powerDb(bands[0]) - 6.0) << "4 kHz octave against the 62.5 Hz octave";
}

TEST(Soundtrack, OpensFromSilenceUnderTheFadeIn) {
    SongEdit opening;
    opening.frames = 4 * kSampleRate;
    std::vector<float> s = render(editSong(sources().decoded.data(), opening));
    std::vector<float> first(s.begin(), s.begin() + 2 * kSampleRate / 50);  // 20 ms
    EXPECT_LT(dB(measure(first).peak), -50.0);
    Levels rest = measure(s, kSampleRate);
    EXPECT_GT(dB(rest.quietestWindow), -45.0);  // sounding once the picture is up
    EXPECT_LT(dB(rest.peak), -6.0);             // a quiet opening
}

// The shipped patch's instruments with their channels and key ranges (the fixed layout).
struct InstrumentKeys {
    int channel, lowest, highest;
};
std::vector<InstrumentKeys> instrumentKeys() {
    const std::vector<uint16_t>& w = sources().patch.words;
    std::vector<InstrumentKeys> out;
    int list = kFirstListWord;
    for (int c = 0; c < kChannels; ++c) {
        int n = nodeInputCount(w[list]);
        for (int i = 0; i < n; ++i) {
            int node = w[list + 1 + i];
            if (node >= kGraphWords || nodeKind(w[node]) != KindInstrument) continue;
            uint16_t keys = w[node + 1 + nodeInputCount(w[node])];
            out.push_back({c, keys & 0xFF, keys >> 8});
        }
        list += 1 + n;
    }
    return out;
}

// The scheduled engine (the shipped one) against the reference, every sample: 2 s from the first
// note of each instrument and 3 s from where the most notes start.
TEST(Soundtrack, BothEnginesRenderTheSameSamplesForEveryInstrumentAndTheDensestPassage) {
    const uint32_t ticksPerSecond = kSampleRate / kFramesPerTick;
    std::vector<Event> all = events(sources().decoded);
    std::vector<uint32_t> starts;
    for (const Event& e : all)
        if (isNoteOn(e)) starts.push_back(e.tick);
    std::sort(starts.begin(), starts.end());
    ASSERT_FALSE(starts.empty());
    size_t densest = 0, most = 0;
    for (size_t i = 0, j = 0; i < starts.size(); ++i) {
        while (j < starts.size() && starts[j] < starts[i] + 3 * ticksPerSecond) ++j;
        if (j - i > most) {
            most = j - i;
            densest = i;
        }
    }
    struct Passage {
        uint32_t tick;
        double seconds;
    };
    std::vector<Passage> passages = {{starts[densest], 3.0}};
    for (const InstrumentKeys& k : instrumentKeys()) {
        uint32_t first = UINT32_MAX;
        for (const Event& e : all)
            if (isNoteOn(e) && channelOf(e) == k.channel && e.data >= k.lowest && e.data <= k.highest)
                first = std::min(first, e.tick);
        if (first == UINT32_MAX) continue;  // never played
        bool covered = false;
        for (const Passage& p : passages)
            covered |= first >= p.tick && first + ticksPerSecond / 2 <= p.tick + uint32_t(p.seconds * ticksPerSecond);
        if (!covered) passages.push_back({first, 2.0});
    }
    uint64_t frames = 0, scheduled = 0;
    for (const Passage& p : passages) {
        int32_t length = int32_t(p.seconds * kSampleRate);
        SongEdit edit;
        edit.fromTick = p.tick;
        edit.frames = length;
        std::vector<uint8_t> song = editSong(sources().decoded.data(), edit);
        uint64_t runs = 0;
        std::vector<float> reference = render(song, EngineReference);
        std::vector<float> fast = render(song, EngineScheduled, &runs);
        sameSamples(reference, fast, "passage from tick " + std::to_string(p.tick));
        frames += uint64_t(length);
        scheduled += runs;
    }
    // The lists, not the protocol, render most of it.
    EXPECT_GT(double(scheduled) / double(frames), 0.5);
}

}  // namespace
