// The patch compiler: the fixed layout it writes and the input it refuses.
#include "synth/patch_format.h"
#include "tests/synth/synth_fixture.h"

namespace {

// A failed compile is reported with the compiler's own message but doesn't end the test, because
// EXPECT_TRUE carries on. The caller then gets whatever the result holds, so it should check the
// size of `words` before indexing.
PatchResult compileOk(const std::string& text) {
    PatchResult r;
    AssetError e;
    EXPECT_TRUE(compilePatch(text, "t.patch", &r, &e)) << e.text();
    return r;
}

TEST(PatchCompiler, WritesTheFixedLayout) {
    PatchResult r = compileOk(R"(
master 0.5
pattern p
  100
end
voice v
  env = envelope
  alive = activitygate env
  out = voiceoutput env 1 alive
end
a = instrument voice=v keys=C2..C4 poly=32 arp=down octaves=2 pattern=p +restart
b = instrument voice=v keys=60..70
channel 2 instruments=a,b level=0.5
)");
    const std::vector<uint16_t>& w = r.words;
    // This has to be an ASSERT: the lines below index up to the last pattern word, and a shorter
    // vector would be read past its end.
    ASSERT_EQ(w.size(), size_t(kPatternBase + kPatternWords));
    // Root: Multiply(mix, master).
    EXPECT_EQ(w[0], kSharedFlag | (2 << 8) | KindMultiply);
    EXPECT_EQ(w[2], kMonoConstBase + 0);  // the master level is the first constant
    // Constants are split with the low word first, so 0.5f gives 0 and then 0x3F00.
    EXPECT_EQ(w[kMonoConstBase], 0);      // 0.5f = 0x3F000000
    EXPECT_EQ(w[kMonoConstBase + 1], 0x3F00);
    // Root and strips take three words each: a header and two inputs. Strip c starts at 3 * (c +
    // 1), so strip 0 is at word 3 and strip 15 fills words 48 to 50, just before the lists.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(w[3 * (c + 1)], kSharedFlag | (2 << 8) | KindChannelStrip) << c;
    // Lists from word 51, one Sum per channel; channel 2 has two instruments.
    int list = kFirstListWord;
    // The lists have no fixed stride, so the walk must add up their sizes. An empty one is a lone
    // header, which puts channel 2's at word 53; its two inputs push channel 3's to word 56.
    for (int c = 0; c < 16; ++c) {
        int n = c == 2 ? 2 : 0;
        ASSERT_EQ(w[list], kSharedFlag | (n << 8) | KindSum) << c;
        if (c == 2) {
            EXPECT_EQ(w[list + 1], r.nodeWords.at("a"));
            EXPECT_EQ(w[list + 2], r.nodeWords.at("b"));
        }
        list += 1 + n;
    }
    EXPECT_EQ(w[1], r.nodeWords.at("mix"));
    // Strip 2's header is word 9, so word 10 is its first input, the list of channel 2.
    EXPECT_EQ(w[3 * 3 + 1], r.nodeWords.at("list2"));
    // Instrument a: template, three inputs, then its 32-bit parameter low word first.
    int a = r.nodeWords.at("a");
    // The header counts four inputs, the template and three more, in words a + 1 to a + 4. The
    // parameter isn't counted as an input and follows in a + 5 and a + 6.
    EXPECT_EQ(w[a], kSharedFlag | (4 << 8) | KindInstrument);
    EXPECT_EQ(w[a + 1], r.nodeWords.at("v.out"));
    uint32_t P = w[a + 5] | (uint32_t(w[a + 6]) << 16);
    // The key range comes first, one byte for each end: C2 is 36 and C4 is 60. The masks and
    // shifts down to bit 31 cover all 32 bits without overlap.
    EXPECT_EQ(P & 0xFF, 36u);
    EXPECT_EQ((P >> 8) & 0xFF, 60u);
    EXPECT_EQ((P >> 16) & 15, 2u);
    EXPECT_EQ((P >> 20) & 15, 2u);
    EXPECT_EQ((P >> 24) & 31, 0u);
    EXPECT_EQ((P >> 29) & 3, 1u);
    EXPECT_EQ(P >> 31, 1u);
    // Template nodes carry no shared flag.
    EXPECT_EQ(w[r.nodeWords.at("v.env")] & kSharedFlag, 0);
    // The pattern: loop start, then 32 steps repeating the one written.
    EXPECT_EQ(w[kPatternBase], 0);
    // Steps start one word after the loop start. The source gives only 100, which lands in the
    // high byte; the low byte, 64 + 32, is what the compiler fills in for the parts left out.
    for (int s = 1; s <= 32; ++s) EXPECT_EQ(w[kPatternBase + s], (100 << 8) | (1 << 6) | 32) << s;
}

TEST(PatchCompiler, TheDemonstrationPatchUsesEveryModuleKind) {
    std::string text;
    ASSERT_TRUE(readFile(NOCTIL_SOURCE_DIR "/synth/assets/demo.patch", &text));
    PatchResult r = compileOk(text);
    // The comparison is exact and in ascending order, so a kind that the demo patch gains or loses
    // must be changed here too.
    std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 15, 17, 18, 20, 21, 23, 27, 29, 30, 32, 33, 34, 35, 36,
                            37, 38, 39, 40, 42, 45, 52, 55, 56, 57, 64, 65, 66, 67, 68, 69};
    EXPECT_EQ(r.kindsUsed, all);
    EXPECT_LE(r.deferredBound, uint64_t(kDeferredCapacity));
}

// One source that must be refused, with the line the error must name, counted from 1, and a piece
// of text its cause must contain. The source is an owned string because several cases are built at
// run time.
struct BadPatch {
    std::string source;
    int line;
    const char* cause;
};
// GoogleTest calls this to print a parameter, so a failing case shows its whole patch.
void PrintTo(const BadPatch& c, std::ostream* os) { *os << c.source; }


class PatchCompilerErrors : public ::testing::TestWithParam<BadPatch> {};

TEST_P(PatchCompilerErrors, StopWithFileLineAndCause) {
    PatchResult r;
    AssetError e;
    ASSERT_FALSE(compilePatch(GetParam().source, "bad.patch", &r, &e));
    EXPECT_EQ(e.file, "bad.patch");
    EXPECT_EQ(e.line, GetParam().line) << e.text();
    // Only a substring is compared, so the wording around it can change without breaking the
    // table.
    EXPECT_NE(e.cause.find(GetParam().cause), std::string::npos) << e.text();
}

std::string many(const char* prefix, int n, const char* body) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(prefix) + std::to_string(i) + " = " + body + "\n";
    return s;
}
std::string manyConstants(int n, bool stereo) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        // Values count up from 2, so no two lines use the same constant and the pool keeps growing
        // even if equal values share a slot.
        std::string v = std::to_string(i + 2) + (stereo ? "|0.5" : "");
        s += "c" + std::to_string(i) + " = add " + v + " " + v + "\n";
    }
    return s;
}
std::string wideSum() {
    std::string s = "s = sum";
    // Seventeen inputs, one more than a module may have.
    for (int i = 0; i < 17; ++i) s += " 0.1";
    return s + "\n";
}
// 16 instruments of 64 voices, each voice 25 modules: 16 x (64 + 128) x 25 blocks per render block.
std::string bigVoices() {
    std::string s = "voice big\n  n0 = add 0.5 0.25\n";
    // Each add reads the one before it and the output reads n21, so every link of the chain is
    // reachable. The 22 adds with the envelope, gate and output make the 25 modules.
    for (int i = 1; i < 22; ++i) s += "  n" + std::to_string(i) + " = add n" + std::to_string(i - 1) + " 0.25\n";
    s += "  env = envelope\n  alive = activitygate env\n  out = voiceoutput n21 env alive\nend\n";
    std::string lists[2];
    for (int i = 0; i < 16; ++i) {
        s += "i" + std::to_string(i) + " = instrument voice=big poly=64\n";
        // The first eight instruments go to channel 0 and the rest to channel 1; the comma is left
        // out at the start of each list.
        lists[i / 8] += (i % 8 ? "," : "") + std::string("i") + std::to_string(i);
    }
    return s + "channel 0 instruments=" + lists[0] + "\nchannel 1 instruments=" + lists[1] + "\n";
}
const char* kVoice = "voice v\n  env = envelope\n  alive = activitygate env\n  out = voiceoutput env 1 alive\nend\n";

INSTANTIATE_TEST_SUITE_P(Table, PatchCompilerErrors, ::testing::Values(
    // Constants are floats: beyond their range (or NaN from a unit) the soundtrack would be
    // infinite or NaN.
    BadPatch{"master 1e39\n", 1, "outside the range of a 32-bit float"},
    BadPatch{"\nmaster 0.5|-1e39\n", 2, "outside the range of a 32-bit float"},
    BadPatch{"x = add 1e50hz\n", 1, "outside the range of a 32-bit float"},
    BadPatch{"x = lfo rate=-1lfohz\n", 1, "outside the range of a 32-bit float"},
    BadPatch{"x = add 1e300/1e-300\n", 1, "not a number"},
    BadPatch{"x = add 1\n\nmaster nothing\n", 3, "unknown node 'nothing'"},
    BadPatch{"x = flanger 1\n", 1, "unknown module kind"},
    BadPatch{"\nx = 12 1\n", 2, "kind 12 has no module"},
    BadPatch{"x = 70\n", 1, "kind 70 has no module"},
    BadPatch{many("e", 330, "echo 0.5"), 315, "graph overflows"},
    BadPatch{manyConstants(140, false), 134, "mono constants"},  // master and level 1 come first
    BadPatch{manyConstants(53, true), 53, "stereo constants"},
    BadPatch{wideSum(), 1, "at most 16 inputs"},
    BadPatch{std::string("pattern p\n  100:1:12\nend\n") + kVoice +
                 "i = instrument voice=v arp=up octaves=3 pattern=p keys=60..110\nchannel 0 instruments=i\n",
             9, "can reach note"},
    BadPatch{std::string("pattern p\n  100:1:-20\nend\n") + kVoice +
                 "i = instrument voice=v arp=chord pattern=p keys=10..40\nchannel 0 instruments=i\n",
             9, "can reach note -10"},
    BadPatch{std::string(kVoice) + "i = instrument voice=v arp=up\nchannel 0 instruments=i\n", 6, "needs pattern"},
    BadPatch{std::string(kVoice) + "i = instrument voice=v pattern=nope\nchannel 0 instruments=i\n", 6, "unknown pattern"},
    BadPatch{"e = envelope\nchannel 0 signal=e\n", 1, "reads the playing voice"},
    BadPatch{"o = oscillator\nchannel 0 signal=o\n", 1, "reads the playing voice"},
    BadPatch{"lonely = lfo\nvoice v\n  o = oscillator gain=lonely\n  env = envelope\n  alive = activitygate env\n"
             "  out = voiceoutput o env alive\nend\ni = instrument voice=v\nchannel 0 instruments=i\n",
             3, "never reaches"},
    BadPatch{std::string(kVoice) + "i = instrument voice=v\n", 6, "no channel"},
    BadPatch{"x = lfo 0.5\nchannel 0 instruments=x\n", 2, "not an instrument"},
    BadPatch{"x = lfo speed=1\n", 1, "no field 'speed'"},
    BadPatch{"x = lfo wave=square\n", 1, "one of sine"},
    BadPatch{"k = lfo\nx = controller scale=k\n", 2, "must be a constant"},
    BadPatch{"x = lfo\nx = lfo\n", 2, "already declared on line 1"},
    BadPatch{"x = biquad\n", 1, "needs its input 'signal'"},
    BadPatch{"x = biquad 0 pairs=7\n", 1, "pairs must be 0..6"},
    BadPatch{"x = oscillator unison=7 keytrack=0\n", 1, "unison must be 0..6"},
    BadPatch{"x = sample index=512\n", 1, "index must be 0..511"},
    BadPatch{"pattern p\n  100:4\nend\n", 2, "gate"},
    BadPatch{"pattern p loop=2\n  100 100\nend\n", 1, "loop start"},
    BadPatch{"voice v\n  o = oscillator\nend\nx = add v.o 1\nchannel 0 signal=x\n", 4, "of voice 'v'"},
    BadPatch{std::string(kVoice) + "i = instrument voice=v poly=64\nj = instrument voice=w poly=64\n", 7, "not a voice"},
    BadPatch{bigVoices(), 1, "could be freed in one render block"}),
    causeTestName<BadPatch>);


}  // namespace
