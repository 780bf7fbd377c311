// The coded song, its compiler and the sequencer that plays it.
#include <cstring>

#include "tests/synth/synth_fixture.h"

namespace {

// With no attack or decay and full sustain, a note is at its level at once. The release keeps a
// voice active for a while after its note-off, which the test of an off and an on in one tick
// relies on. Sixteen voices make slot 15 the top one.
const char* kOnePatch = R"(
voice v
  env = envelope attack=0 decay=0 sustain=1 release=0.2es
  alive = activitygate env
  out = voiceoutput env 1 alive
end
inst = instrument voice=v poly=16
channel 0 instruments=inst
)";

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    // Copying the bytes avoids a misaligned read, since blocks can start at any offset.
    std::memcpy(&v, p, 4);
    return v;
}

// Checks the raw header first, then decodes a copy and walks it block by block. The header is 16
// bytes: tempo, total frames, frames per tick and the coded length L. L bytes of blocks follow,
// then a four-byte marker that L leaves out.
TEST(SongCompiler, WritesTheHeaderAndACodedBlockListThatDecodesToPlanes) {
    SongResult r;
    AssetError e;
    // 120 per minute, 4 ticks a beat: one tick is 5512.5 frames, 86.13 render blocks.
    ASSERT_TRUE(compileSong(R"(
tempo 120
resolution 4
length 2
channel 5
  1:1 C4 1/2 100
  1:2:2 E4,G4 1 80
  1:1 cc 7 64
end
)", "t.song", &r, &e)) << e.text();
    float tempo;
    std::memcpy(&tempo, r.bytes.data(), 4);
    EXPECT_EQ(tempo, 120.0f);
    // The length names the point where the song ends, so "length 2" stops at the start of bar 2: 4
    // beats of 22050 frames.
    EXPECT_EQ(int32_t(read32(&r.bytes[4])), 88200);  // one bar of 4 beats
    EXPECT_EQ(read32(&r.bytes[8]), 64u);
    uint32_t L = read32(&r.bytes[12]);
    ASSERT_EQ(r.bytes.size(), 16u + L + 4u);
    EXPECT_EQ(read32(&r.bytes[16 + L]), 0xFFFFFFFFu);  // the marker is not coded
    // 88200 / 64 is 1378.125, so the buffer needs 1379 blocks of 64 frames, which is 88256.
    EXPECT_EQ(r.bufferFrames, 88256u);                 // whole blocks

    std::vector<uint8_t> d = r.bytes;
    // Decoding works in place, hence the copy.
    decodeSong(d.data());
    // Controller block, then note-offs, then note-ons, all on channel 5.
    const uint8_t* p = d.data() + 16;
    EXPECT_EQ(read32(p), blockHeader(5, kEventController, 7, 1));
    // A controller event is three time bytes and a value, so with a single event the value is at
    // offset 3 behind the block header.
    EXPECT_EQ(p[4 + 3], 64);
    p += 4 + 4;
    EXPECT_EQ(read32(p), blockHeader(5, kEventNoteOff, 0, 3));
    // Three note-offs of four bytes each, three for the time and one for the note.
    p += 4 + 12;
    ASSERT_EQ(read32(p), blockHeader(5, kEventNoteOn, 0, 3));
    const uint8_t* body = p + 4;
    // Events are stored as planes, not one after another: with three events, bytes 0 to 2 are the
    // low time bytes, 3 to 5 the middle and 6 to 8 the high. Notes follow at 9 and velocities at
    // 12.
    auto time = [&](int i) { return body[i] | body[3 + i] << 8 | body[6 + i] << 16; };
    EXPECT_EQ(time(0), 0);
    EXPECT_EQ(time(1), 517);  // 1:2:2 is 1.5 beats: 33075 frames, 516.8 ticks
    EXPECT_EQ(body[9], 60);
    EXPECT_EQ(body[10], 64);
    EXPECT_EQ(body[11], 67);
    EXPECT_EQ(body[12], 100);
    EXPECT_EQ(body[13], 80);
    // Three note-ons of five bytes end at 15, where the marker must stand.
    EXPECT_EQ(read32(body + 15), 0xFFFFFFFFu);
}

// The source is a bare pointer, so any text built at run time must outlive the table.
struct BadSong {
    const char* source;
    int line;
    const char* cause;
};
void PrintTo(const BadSong& c, std::ostream* os) { *os << c.source; }


class SongCompilerErrors : public ::testing::TestWithParam<BadSong> {};

TEST_P(SongCompilerErrors, StopWithFileLineAndCause) {
    SongResult r;
    AssetError e;
    ASSERT_FALSE(compileSong(GetParam().source, "bad.song", &r, &e));
    EXPECT_EQ(e.file, "bad.song");
    EXPECT_EQ(e.line, GetParam().line) << e.text();
    EXPECT_NE(e.cause.find(GetParam().cause), std::string::npos) << e.text();
}

std::string thirtyThreeNotes() {
    std::string s = "tempo 120\nlength 3\nchannel 0\n  1:1 ";
    // The notes run from 40 to 72, all valid, so only their number can be refused.
    for (int k = 0; k < 33; ++k) s += (k ? "," : "") + std::to_string(40 + k);
    return s + " 1\nend\n";
}
// Kept at namespace scope because the table stores its c_str(); a temporary string would leave
// that pointer dangling.
const std::string kTooMany = thirtyThreeNotes();

// Bars count from 1 and the length is an end point, so "length 9" holds eight bars and nine plays
// of a one-bar phrase run past it. The event limit is reached through nesting, 299 x 1000 = 299000
// notes, and through a ramp, 97 bars x 4 beats x 960 steps = 372480. A channel without an end is
// reported on the line that opens it.
INSTANTIATE_TEST_SUITE_P(Table, SongCompilerErrors,
    ::testing::Values(
        BadSong{"length 2\n", 1, "tempo"},
        BadSong{"tempo 120\nchannel 0\nend\n", 3, "length"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1:5 C4 1\nend\n", 4, "outside"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 H4 1\nend\n", 4, "not a note"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 A9 1\nend\n", 4, "not a note"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 C4 1 128\nend\n", 4, "velocity"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  2 C4 1\nend\n", 4, "after the song's length"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 cc 7 200\nend\n", 4, "0..127"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 play nothing\nend\n", 4, "phrase"},
        BadSong{"tempo 120\nlength 2\nphrase p\n  1 play p\nend\nchannel 0\n  1 play p\nend\n", 4, "nest"},
        BadSong{"tempo 120\nlength 2\nchannel 16\nend\n", 3, "channel 0..15"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 C4 0\nend\n", 4, "duration"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 C4 1\n", 3, "no end"},
        BadSong{kTooMany.c_str(), 4, "more than 32 notes"},
        // Repeats, ramps and lengths are checked before anything is expanded: each of these
        // once exhausted memory or time, overflowed, or compiled into wrong note times.
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 ramp 7 0 127 10000000\nend\n", 4, "longer than the whole song"},
        BadSong{"tempo 120\nlength 2\nphrase a\nend\nchannel 0\n  1 play a x99999999999\nend\n", 6, "runs past the song's length"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 C4 12470000\nend\n", 4, "longer than the whole song"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 C4 1e300\nend\n", 4, "longer than the whole song"},
        BadSong{"tempo 120\nlength 2\nchannel 0\n  1 C4 1e300/1e-300\nend\n", 4, "not a positive number"},
        BadSong{"tempo 120\nlength 9\nphrase a bars=999999999999\n  1 C4 1\nend\nchannel 0\n  1 play a x99999\nend\n", 7,
                "runs past the song's length"},
        BadSong{"tempo 120\nlength 9\nphrase a\n  1 C4 1\nend\nchannel 0\n  1 play a x9\nend\n", 7, "runs past the song's length"},
        BadSong{"tempo 120\nlength 2\nphrase a\n  1 C4 1\nend\nchannel 0\n  3 play a\nend\n", 7, "after the song's length"},
        BadSong{"tempo 400\nmeter 1\nresolution 1\nlength 300000\nphrase a\n  1 C4 1\nend\nphrase b\n  1 play a x1000\nend\n"
                "channel 0\n  1 play b x299\nend\n", 12, "more than 262144 events"},
        BadSong{"tempo 400\nresolution 960\nlength 99\nchannel 0\n  1 ramp 7 0 127 97bar 1/960\nend\n", 5, "more than 262144 events"},
        BadSong{"tempo 20\nlength 999999999999\n", 2, "longer than the frame counter allows"},
        BadSong{"tempo 120\nlength 1\nchannel 0\nend\n", 2, "after the song's start"},
        BadSong{"tempo 120\nmeter 16\nresolution 960\nlength 2\nsection a 999999999999\nsection b a+999999999999\n"
                "section c b+999999999999\nsection d c+999999999999\nsection e d+999999999999\n", 9, "beyond any song"},
        BadSong{"tempo 120\nlength 2\nsection late 3\nchannel 0\nend\n", 3, "starts after the song's length"},
        BadSong{"tempo 120\nlength 2\nphrase a\n  1 C4 1\nend\nchannel 0\n  1 play a +99999999999\nend\n", 7, "at most 127"}),
    causeTestName<BadSong>);

// The riff is two bars long, so its repeat starts 8 beats later, and +12 turns C4 and D4 into 72
// and 74. The last note isn't part of the phrase and stays at 36.
TEST(SongCompiler, TransposedPhrasesAndRepeatsLandWhereWritten) {
    SongResult r;
    AssetError e;
    ASSERT_TRUE(compileSong(R"(
tempo 120
resolution 1
length 9:2
phrase riff bars=2
  1:1 C4 1
  2:3 D4 1
end
channel 0
  1 play riff x2 +12
  9 C2 1
end
)", "t.song", &r, &e)) << e.text();
    std::vector<uint8_t> d = r.bytes;
    decodeSong(d.data());
    const uint8_t* off = d.data() + 16;
    // The low 16 bits of a block header are its event count.
    uint32_t n = read32(off) & 0xFFFF;
    ASSERT_EQ(n, 4u);  // the last note ends with the song: no off for it
    // The note-ons start where the note-off block ends, and its size follows from its header
    // alone.
    const uint8_t* on = off + blockBytes(read32(off));
    ASSERT_EQ(read32(on) & 0xFFFF, 5u);
    const uint8_t* body = on + 4;
    const int notes[5] = {72, 74, 72, 74, 36};
    // 1 beat = 22050 frames = 344.53 blocks; bars of 4 beats.
    const int ticks[5] = {0, 2067, 2756, 4823, 11025};
    for (int i = 0; i < 5; ++i) {
        // With five events the three time planes take bytes 0 to 14, so the notes start at 15.
        EXPECT_EQ(body[15 + i], notes[i]) << i;
        EXPECT_EQ(body[i] | body[5 + i] << 8 | body[10 + i] << 16, ticks[i]) << i;
    }
}

class SequencerTest : public SynthTest {
protected:
    // What renderSong does per tick, for n ticks from `from`.
    void runTicks(int32_t from, int ticks) {
        for (int t = 0; t < ticks; ++t) {
            // Events go out before the tick's 64 frames are rendered, so a note sounds from the
            // first frame of its tick. The range stops before `from + ticks`: runTicks(0, 173)
            // plays ticks 0 to 172.
            dispatchDueEvents((from + t) * 64);
            for (int i = 0; i < 64; ++i) renderSynthFrame();
            freeDeferred();
        }
    }
};

// Hand-made decoded song: header, then blocks, then the marker.
std::vector<uint8_t> handSong(const std::vector<std::vector<uint8_t>>& blocks, int32_t total) {
    // The blocks passed in must already be in decoded form, since nothing here codes or decodes
    // them.
    std::vector<uint8_t> s(16, 0);
    float tempo = 120.0f;
    std::memcpy(&s[0], &tempo, 4);
    std::memcpy(&s[4], &total, 4);
    int32_t tick = 64;
    std::memcpy(&s[8], &tick, 4);
    for (const auto& b : blocks) s.insert(s.end(), b.begin(), b.end());
    // Measured before the marker is added, because the length covers the blocks only.
    uint32_t L = uint32_t(s.size() - 16);
    std::memcpy(&s[12], &L, 4);
    for (int i = 0; i < 4; ++i) s.push_back(0xFF);
    return s;
}
std::vector<uint8_t> header(uint32_t h) { return {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)}; }

TEST_F(SequencerTest, EmptyBlockIsSkippedAndStillCountsAsABlockIndex) {
    build(kOnePatch);
    std::vector<uint8_t> on = header(blockHeader(0, kEventNoteOn, 0, 1));
    // With a single event each plane is one byte long, so the planes read like a plain record:
    // three time bytes, note, velocity.
    on.insert(on.end(), {2, 0, 0, 60, 100});  // tick 2, note 60, velocity 100
    std::vector<uint8_t> s = handSong({header(blockHeader(0, kEventNoteOff, 0, 0)), on}, 64 * 8);
    // The sequencer is given a pointer into `s`, so the vector must stay alive and unchanged while
    // events are dispatched.
    synth.song = s.data();
    resetSequencer();
    dispatchDueEvents(64);
    // Frame 64 is tick 1, before the note, so the cursor hasn't moved and the block waits for 2 x
    // 64 = 128. It keeps index 1 although block 0 holds no events.
    EXPECT_EQ(synth.eventCursor[1], 0);
    EXPECT_EQ(synth.nextEventFrame[1], 128u);
    dispatchDueEvents(128);
    EXPECT_EQ(synth.eventCursor[0], 0);
    EXPECT_EQ(synth.eventCursor[1], 1);
    EXPECT_NE(voices("inst")->held[60], 0u);
    EXPECT_EQ(mod("inst")->u.inst.onCount, 1);
}

TEST_F(SequencerTest, SameTickOffThenOnEndsTheNoteAndRestartsIt) {
    build(kOnePatch, "tempo 120\nresolution 2\nlength 3\nchannel 0\n  1:1 C4 1/2\n  1:1:1 C4 1/2\nend\n");
    synth.song = song.data();
    resetSequencer();
    uint32_t startGeneration = synth.voiceGeneration;
    // The second note starts on the tick where the first ends: 1/2 beat = 172.27 -> tick 172.
    runTicks(0, 173);
    InstrumentState* st = voices("inst");
    EXPECT_EQ(synth.voiceGeneration - startGeneration, 2u);
    int held = 0, released = 0;
    for (int j = 0; j < st->activeCount; ++j) {
        // The active list holds slot numbers, not voices. A released voice stays in it with note
        // -1 until it has faded, so both voices are found here.
        const VoiceSlot& v = st->slots[st->activeList[j]];
        held += v.note == 60;
        released += v.note == -1;
    }
    EXPECT_EQ(held, 1);
    EXPECT_EQ(released, 1);
    EXPECT_NE(st->held[60], 0u);
}

TEST_F(SequencerTest, EventsOfOneTickAreAllDispatchedInOnePassInBlockOrder) {
    build(kOnePatch, "tempo 120\nlength 2\nchannel 0\n  1:2 C4,E4,G4 1\nend\n");
    synth.song = song.data();
    resetSequencer();
    runTicks(0, 345);  // beat 2 begins at tick 345 (344.53 rounded)
    InstrumentState* st = voices("inst");
    // Ticks 0 to 344 have been played, so nothing may have started yet; the next single tick must
    // start all three notes.
    EXPECT_EQ(st->activeCount, 0);
    runTicks(345, 1);
    ASSERT_EQ(st->activeCount, 3);
    // Queued C, E, G; the last queued starts first and takes the top slot.
    EXPECT_EQ(st->slots[15].note, 67);
    EXPECT_EQ(st->slots[14].note, 64);
    EXPECT_EQ(st->slots[13].note, 60);
}

TEST_F(SynthTest, RenderWritesWholeBlocksAndStopsAtTheTotal) {
    build(kOnePatch);
    const struct {
        int32_t total;
        // The total is rounded up to whole blocks of 64: 100 gives 128 and 129 gives 192. A total
        // of zero or less renders nothing.
        int written;  // frames the render touches
    } cases[] = {{0, 0}, {-5, 0}, {100, 128}, {128, 128}, {129, 192}};
    for (const auto& c : cases) {
        std::vector<uint8_t> s = handSong({}, c.total);
        synth.song = s.data();
        // The fill value marks untouched frames: a song without events renders silence, so a
        // written sample differs from 7. The buffer is longer than the largest case, which lets an
        // overrun show.
        std::vector<float> buffer(2 * 256, 7.0f);
        renderSong(buffer.data());
        for (int f = 0; f < 256; ++f) {
            ASSERT_EQ(buffer[2 * f] != 7.0f, f < c.written) << "total " << c.total << " frame " << f;
        }
        EXPECT_EQ(songBufferFramesOf(s.data()), uint32_t(c.written)) << c.total;
    }
}

TEST_F(SynthTest, TheFirstFrameSeesSampleClockOneAndEvaluatesEveryModule) {
    build(R"(
wob = lfo rate=0.3
voice v
  osc = oscillator gain=wob
  env = envelope attack=0 decay=0 sustain=1
  alive = activitygate env
  out = voiceoutput osc env alive
end
inst = instrument voice=v keep=wob
fx = echo list0
channel 0 instruments=inst signal=fx
)");
    EXPECT_EQ(synth.sampleClock, 1u);
    // The note must start before the frame is rendered, or no voice would run the template's
    // modules.
    noteEvent(0, 100, 60, true);
    renderSynthFrame();
    // `lastTick` holds the clock value of the frame in which a module last ran, so 1 everywhere
    // means that none of the listed modules was left out, in the shared graph or in the voice. The
    // clock moves on to 2 only once the frame is done.
    for (const char* name : {"root", "mix", "strip0", "fx", "list0", "inst", "wob", "v.osc", "v.env", "v.out"})
        EXPECT_EQ(mod(name)->lastTick, 1u) << name;
    EXPECT_EQ(synth.sampleClock, 2u);
}

}  // namespace
