// Instruments: voice slots, stealing, note-off order, the arpeggiator; note and controller
// messages from the sequencer.
#include <set>
#include <vector>

#include "tests/synth/synth_fixture.h"

namespace {

// Sends note and controller events to small compiled patches and checks which voice slots, queues
// and table entries they reach. Each test builds a patch and queues events; stepping the
// instrument through a control frame then turns queued notes into voices. A released voice keeps
// its slot, with note -1, for as long as it still sounds. The arpeggio tests step in the same way
// but log each voice as it starts. Everything acts on the global synth, which the fixture destroys
// after each test.
const char* kVoicePatch = R"(
voice v
  env = envelope attack=0 decay=0 sustain=1 release=1es
  alive = activitygate env
  out = voiceoutput env 1 alive
end
inst = instrument voice=v poly=POLY
channel 0 instruments=inst
)";

std::string voicePatch(const char* poly) {
    std::string s = kVoicePatch;
    // The search is case-sensitive, so it finds the placeholder after the equals sign and not the
    // lowercase key poly.
    s.replace(s.find("POLY"), 4, poly);
    return s;
}

class VoiceTest : public SynthTest {
protected:
    // Runs one control period: the instrument for 16 frames from a control frame.
    void period() {
        // Sixteen steps from a clock of 1 modulo 16 end on 1 modulo 16 again, so back-to-back
        // periods skip no frames and each begins by taking in the notes queued before it.
        skipToControlFrame();
        for (int i = 0; i < 16; ++i) step(mod("inst"));
    }
    // Finds held voices only: a released one still has an instance but its note is -1. If two
    // voices hold the same note, the lowest slot wins.
    int slotOf(int note) {
        InstrumentState* st = voices("inst");
        for (int s = 0; s < 64; ++s)
            if (st->slots[s].instance && st->slots[s].note == note) return s;
        return -1;
    }
};

TEST_F(VoiceTest, TwoNotesInOneControlFrameGetTheirOwnInstancesTopSlotForTheLaterOne) {
    build(voicePatch("8"));
    noteEvent(0, 100, 60, true);
    noteEvent(0, 90, 64, true);
    period();
    InstrumentState* st = voices("inst");
    ASSERT_EQ(st->activeCount, 2);
    EXPECT_EQ(st->slots[7].note, 64);
    EXPECT_EQ(st->slots[6].note, 60);
    EXPECT_NE(st->slots[7].instance, st->slots[6].instance);
    EXPECT_DOUBLE_EQ(st->slots[7].velocity.l, 90 / 128.0);
}

TEST_F(VoiceTest, NinthHeldNoteStealsTheOldestHeldVoice) {
    build(voicePatch("8"));
    for (int k = 0; k < 8; ++k) {
        noteEvent(0, 100, 60 + k, true);
        period();
    }
    InstrumentState* st = voices("inst");
    ASSERT_EQ(st->activeCount, 8);
    // Read before the ninth note arrives, since afterwards note 60 can no longer be looked up.
    int oldest = slotOf(60);
    noteEvent(0, 100, 70, true);
    period();
    EXPECT_EQ(st->activeCount, 8);
    EXPECT_EQ(slotOf(60), -1);
    EXPECT_EQ(slotOf(70), oldest);
}

TEST_F(VoiceTest, AReleasedVoiceIsStolenBeforeAnyHeldOne) {
    build(voicePatch("8"));
    for (int k = 0; k < 8; ++k) {
        noteEvent(0, 100, 60 + k, true);
        period();
    }
    // All eight slots are taken here, so the next note has to steal. The long release keeps this
    // voice in its slot instead of freeing it.
    int released = slotOf(65);
    noteEvent(0, 0, 65, false);
    period();
    ASSERT_EQ(voices("inst")->slots[released].note, -1);  // still sounding its release
    noteEvent(0, 100, 72, true);
    period();
    EXPECT_EQ(slotOf(72), released);
    EXPECT_NE(slotOf(60), -1);  // the oldest held voice survives
}

TEST_F(VoiceTest, NoteOffReleasesTheMostRecentlyListedVoiceOfThatNoteFirst) {
    build(voicePatch("8"));
    noteEvent(0, 100, 60, true);
    period();
    noteEvent(0, 100, 60, true);
    period();
    InstrumentState* st = voices("inst");
    ASSERT_EQ(st->activeCount, 2);
    // Both voices play note 60, so slotOf cannot tell them apart; their order in the active list
    // does.
    int first = st->activeList[0], second = st->activeList[1];
    noteEvent(0, 0, 60, false);
    period();
    EXPECT_EQ(st->slots[second].note, -1);
    EXPECT_EQ(st->slots[first].note, 60);
    noteEvent(0, 0, 60, false);
    period();
    EXPECT_EQ(st->slots[first].note, -1);
}

TEST_F(VoiceTest, VoicesFreeThemselvesWhenTheirRootFallsSilent) {
    build(R"(
voice v
  env = envelope attack=0 decay=0.01es sustain=0 release=0
  alive = activitygate env
  out = voiceoutput env 1 alive
end
inst = instrument voice=v
channel 0 instruments=inst
)");
    noteEvent(0, 100, 60, true);
    period();
    EXPECT_EQ(voices("inst")->activeCount, 1);
    // 100 periods are 1600 frames, about 36 ms at 44100 Hz, enough for the short decay to reach
    // its zero sustain although the note is never released.
    for (int i = 0; i < 100; ++i) period();
    EXPECT_EQ(voices("inst")->activeCount, 0);
    EXPECT_GT(synth.deferredCount, 0);  // released blocks wait for the end of the render block
    freeDeferred();
    EXPECT_EQ(synth.deferredCount, 0);
}

// An arpeggiator with one step per pattern position; transposition tells which step played.
class ArpeggioTest : public VoiceTest {
protected:
    std::vector<int> started;  // notes of voices in the order they start
    void run(int frames) {
        InstrumentState* st = voices("inst");
        for (int i = 0; i < frames; ++i) {
            uint32_t before = synth.voiceGeneration;
            step(mod("inst"));
            // Each new voice is stamped with the generation count from before its start, so the
            // stamps from before up to the current count are exactly this frame's voices, in
            // starting order.
            for (uint32_t g = before; g < synth.voiceGeneration; ++g)
                for (int s = 0; s < 64; ++s)
                    if (st->slots[s].instance && st->slots[s].startStamp == g) started.push_back(st->slots[s].note);
        }
    }
};

TEST_F(ArpeggioTest, OneHeldNoteOverFourOctavesClimbsAndStartsOver) {
    build(R"(
pattern p
  100:3:0
end
voice v
  env = envelope attack=0 decay=0 sustain=1 release=0
  alive = activitygate env
  out = voiceoutput env 1 alive
end
inst = instrument voice=v arp=up octaves=4 pattern=p rate=1/4note keys=36..72
channel 0 instruments=inst
)");
    noteEvent(0, 100, 48, true);
    // The extra half step keeps the end clear of a step boundary: starts fall at steps 0 to 5,
    // giving six notes. The key range limits the incoming note only, so 84 still sounds above 72.
    run(int(5.5 * 5512.5));  // five and a half steps of a quarter beat at 120 per minute
    EXPECT_EQ(started, (std::vector<int>{48, 60, 72, 84, 48, 60}));
}

TEST_F(ArpeggioTest, RestartBitStartsThePatternAtStepZeroFromTheLowestHeldNote) {
    build(R"(
pattern p
  100:3:0 100:3:1 100:3:2 100:3:3
end
voice v
  env = envelope attack=0 decay=0 sustain=1 release=0
  alive = activitygate env
  out = voiceoutput env 1 alive
end
inst = instrument voice=v arp=up pattern=p rate=1/4note keys=36..72 +restart
channel 0 instruments=inst
)");
    noteEvent(0, 100, 50, true);
    run(int(2.5 * 5512.5));
    ASSERT_EQ(started, (std::vector<int>{50, 51, 52}));
    started.clear();
    noteEvent(0, 100, 55, true);
    run(int(1.5 * 5512.5));
    // The restart plays pattern step 0 on the lowest note, 50 + 0, then step 1 on the next held
    // note, 55 + 1. Carrying on would have used transposition 3 next.
    EXPECT_EQ(started, (std::vector<int>{50, 55 + 1}));
}

TEST_F(VoiceTest, NotesOutsideEveryKeyRangeAreDroppedButStillWakeTheStrip) {
    build(R"(
voice v
  env = envelope attack=0 decay=0 sustain=1
  alive = activitygate env
  out = voiceoutput env 1 alive
end
low = instrument voice=v keys=0..59
high = instrument voice=v keys=72..127
channel 3 instruments=low,high
)");
    SynthModule* strip = synth.modules[3 * (3 + 1)];
    ASSERT_EQ(strip->u.strip.wake.l, 0.0);
    // Note 64 falls in the gap between the two ranges, 0 to 59 and 72 to 127.
    noteEvent(3, 100, 64, true);
    EXPECT_EQ(strip->u.strip.wake.l, 1.0);
    EXPECT_EQ(strip->u.strip.follower.l, 0.125);
    EXPECT_EQ(voices("low")->notesChanged, 0);
    EXPECT_EQ(voices("high")->notesChanged, 0);
    noteEvent(3, 100, 80, true);
    // The held table stores the serial number of the key press, not just a flag.
    EXPECT_EQ(voices("high")->held[80], synth.noteSerial);
    EXPECT_EQ(mod("high")->u.inst.onCount, 1);
    EXPECT_EQ(mod("low")->u.inst.onCount, 0);
}

TEST_F(VoiceTest, QueuesDropNotesBeyondThirtyTwoPerControlFrame) {
    // With 64 voices allowed, the queue is what limits the count to 32, not the slots.
    build(voicePatch("64"));
    for (int k = 0; k < 40; ++k) noteEvent(0, 100, 20 + k, true);
    EXPECT_EQ(mod("inst")->u.inst.onCount, 32);
    period();
    EXPECT_EQ(voices("inst")->activeCount, 32);
}

TEST_F(VoiceTest, ControllerZeroIsCentred) {
    build(voicePatch("8"));
    // The arguments are channel, value, controller. The table holds 128 entries per channel, and
    // the same value 64 is stored as -0.5 for controller 0 but as 64 / 128 = 0.5 for controller 7.
    controllerEvent(2, 64, 0);
    EXPECT_EQ(synth.controllerTable[2 * 128 + 0].l, -0.5);
    EXPECT_EQ(synth.controllerTable[2 * 128 + 0].r, -0.5);
    controllerEvent(2, 64, 7);
    EXPECT_EQ(synth.controllerTable[2 * 128 + 7].l, 0.5);
}

TEST_F(VoiceTest, ControllerGateRestartsItsNoteWithTheNewVelocity) {
    build(voicePatch("8"));
    // On this controller the value acts as a velocity, and the note it plays is 68.
    controllerEvent(0, 80, 120);
    period();
    int first = slotOf(68);
    ASSERT_GE(first, 0);
    EXPECT_DOUBLE_EQ(voices("inst")->slots[first].velocity.l, 80 / 128.0);
    controllerEvent(0, 100, 120);
    period();
    InstrumentState* st = voices("inst");
    EXPECT_EQ(st->slots[first].note, -1);  // released
    int second = slotOf(68);
    ASSERT_GE(second, 0);
    // The first voice is still sounding its release, so the restarted note takes another slot.
    EXPECT_NE(second, first);
    EXPECT_DOUBLE_EQ(st->slots[second].velocity.l, 100 / 128.0);
    controllerEvent(0, 0, 120);  // value 0 only releases
    period();
    EXPECT_EQ(slotOf(68), -1);
}

}  // namespace
