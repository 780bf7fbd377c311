// noctil-render's command line: every option of the tool's contract, and the errors that must
// give exit code 2 instead of a wrong render.
#include <gtest/gtest.h>

#include <vector>

#include "tools/render/options.h"

namespace {

// Calls the parser as main would, with the program name put in front as argv[0] of its own copy of
// the arguments. A test that does not look at the message passes no error string, and the text
// then lands in a local one.
ParseResult parse(std::vector<const char*> args, RenderOptions* o, std::string* error = nullptr) {
    std::string ignored;
    args.insert(args.begin(), "noctil-render");
    return parseRenderOptions(int(args.size()), args.data(), o, error ? error : &ignored);
}

// One --at value is enough for a valid command, while an empty command line is an error. The
// default quality 2 stands above low = 0 and medium = 1.
TEST(RenderOptions, DefaultsWithOneFrame) {
    RenderOptions o;
    ASSERT_EQ(parse({"--at", "0"}, &o), ParseResult::Ok);
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_EQ(o.windowWidth, 1280) << "window defaults to the render size";
    EXPECT_EQ(o.windowHeight, 720);
    EXPECT_EQ(o.quality, 2);
    EXPECT_EQ(o.out, "frame_%d.png");
    EXPECT_EQ(o.at, (std::vector<int32_t>{0}));
}

TEST(RenderOptions, EveryFrameOption) {
    RenderOptions o;
    ASSERT_EQ(parse({"--size", "320x180", "--window", "640x360", "--quality", "low", "--from",
                     "1000", "--to", "2000", "--fps", "25", "--out", "x/%n.png", "--video",
                     "v.mp4", "--wav", "s.wav"},
                    &o),
              ParseResult::Ok);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 180);
    EXPECT_EQ(o.windowWidth, 640);
    EXPECT_EQ(o.windowHeight, 360);
    EXPECT_EQ(o.quality, 0);
    EXPECT_TRUE(o.haveRange);
    EXPECT_EQ(o.from, 1000);
    EXPECT_EQ(o.to, 2000);
    EXPECT_EQ(o.fps, 25);
    EXPECT_EQ(o.out, "x/%n.png");
    EXPECT_EQ(o.video, "v.mp4");
    EXPECT_EQ(o.wav, "s.wav");
}

TEST(RenderOptions, PreviewsAndQualityNames) {
    RenderOptions o;
    // 38 is the highest mesh number taken, as 39 is refused below. 0 is a real texture number, so
    // it cannot double as the sign for no texture.
    ASSERT_EQ(parse({"--mesh", "38", "--quality", "medium"}, &o), ParseResult::Ok);
    EXPECT_EQ(o.mesh, 38);
    EXPECT_EQ(o.quality, 1);
    RenderOptions t;
    ASSERT_EQ(parse({"--texture", "0", "--out", "tex_%n.png"}, &t), ParseResult::Ok);
    EXPECT_EQ(t.texture, 0);
    RenderOptions w;
    ASSERT_EQ(parse({"--wav", "song.wav"}, &w), ParseResult::Ok);
    EXPECT_EQ(w.wavEnd, -1);  // the whole song
    RenderOptions e;
    ASSERT_EQ(parse({"--wav", "song.wav", "--wav-end", "2000"}, &e), ParseResult::Ok);
    EXPECT_EQ(e.wavEnd, 2000);
}

TEST(RenderOptions, SegmentsAndJoin) {
    RenderOptions s;
    // Segments split a video; the same option without --video is refused below. A count that was
    // not given reads as 0.
    ASSERT_EQ(parse({"--from", "0", "--to", "9999", "--segments", "4", "--video", "v.mkv"}, &s), ParseResult::Ok);
    EXPECT_EQ(s.segments, 4);
    RenderOptions d;
    ASSERT_EQ(parse({"--from", "0", "--to", "9999", "--video", "v.mkv"}, &d), ParseResult::Ok);
    EXPECT_EQ(d.segments, 0) << "chosen for the machine";
    RenderOptions alone, piece;
    ASSERT_EQ(parse({"--from", "20000", "--to", "29999", "--video", "v.mkv"}, &alone), ParseResult::Ok);
    // Without --sequence-from the origin falls back to --from. A given 0 must be told apart from
    // an option that was not given, or the piece below would report 20000 as well.
    EXPECT_EQ(sequenceOrigin(alone), 20000) << "a capture's sequence begins at its first frame";
    ASSERT_EQ(parse({"--from", "20000", "--to", "29999", "--sequence-from", "0", "--video", "v.mkv"}, &piece),
              ParseResult::Ok);
    EXPECT_EQ(sequenceOrigin(piece), 0) << "a piece of a capture from 0";
    RenderOptions j;
    // --join takes the arguments up to the next option, so this list ends at --video, and a name
    // with a space stays one argument. In the other order, below, the list ends with the command
    // line.
    ASSERT_EQ(parse({"--join", "a.mkv", "b c.mkv", "d.mkv", "--video", "out.mp4"}, &j), ParseResult::Ok);
    EXPECT_EQ(j.join, (std::vector<std::string>{"a.mkv", "b c.mkv", "d.mkv"}));
    EXPECT_EQ(j.video, "out.mp4");
    RenderOptions k;
    ASSERT_EQ(parse({"--video", "out.mkv", "--join", "a.mkv"}, &k), ParseResult::Ok);
    EXPECT_EQ(k.join, (std::vector<std::string>{"a.mkv"}));
}

TEST(RenderOptions, ContentHashTakesNoValueAndAnOptionalQuality) {
    // contentHashQuality is kept apart from quality, whose default of 2 could not show whether a
    // quality was asked for. A --quality right after the flag must not be read as the flag's
    // value, and it counts just the same when it comes before.
    RenderOptions all;
    ASSERT_EQ(parse({"--content-hash"}, &all), ParseResult::Ok);
    EXPECT_TRUE(all.contentHash);
    EXPECT_EQ(all.contentHashQuality, -1) << "every quality unless one is asked for";
    RenderOptions one;
    ASSERT_EQ(parse({"--content-hash", "--quality", "low"}, &one), ParseResult::Ok);
    EXPECT_EQ(one.contentHashQuality, 0);
    RenderOptions before;
    ASSERT_EQ(parse({"--quality", "medium", "--content-hash"}, &before), ParseResult::Ok);
    EXPECT_EQ(before.contentHashQuality, 1);
}

// The first command names nothing to render and still gives Help. --version gives Version whether
// it comes before or after a valid --at.
TEST(RenderOptions, HelpAndVersionWin) {
    RenderOptions o;
    EXPECT_EQ(parse({"--size", "1x1", "--help"}, &o), ParseResult::Help);
    EXPECT_EQ(parse({"--version", "--at", "0"}, &o), ParseResult::Version);
    EXPECT_EQ(parse({"--at", "0", "--version"}, &o), ParseResult::Version);
}

TEST(RenderOptions, UsageHasTheSharedAndTheOwnLines) {
    const std::string usage = renderUsage();
    // A backward search from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(usage.rfind("usage: noctil-render [options]\n", 0), 0u);
    for (const char* line : {"--size WxH", "--window WxH", "--quality Q", "--at MS", "--wav FILE",
                             "--help", "--version"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
}

TEST(RenderOptions, BadCommandLinesAreErrors) {
    // Some rows sit just past a limit that other tests reach: 235000 is a valid time and 235001 is
    // not, and mesh 38 is taken where 39 fails. --sequence-from 600 fails with --from 500 because
    // the origin may not come after the first frame.
    const std::vector<std::vector<const char*>> bad = {
        {},                                        // nothing to render
        {"--frobnicate"},                          // unknown option
        {"--at"},                                  // missing value
        {"--at", "0,", "--out", "a.png"},          // empty item
        {"--at", "-1"},                            // before the show
        {"--at", "235001"},                        // after the last frame
        {"--at", "12ms"},
        {"--size", "320", "--at", "0"},
        {"--size", "0x180", "--at", "0"},
        {"--size", "320x180x2", "--at", "0"},
        {"--window", "x", "--at", "0"},
        {"--quality", "ultra", "--at", "0"},
        {"--from", "0"},                           // --to missing
        {"--to", "10"},
        {"--from", "20", "--to", "10"},
        {"--from", "0", "--to", "10", "--fps", "0"},
        {"--at", "0", "--fps", "30"},              // rate without a sequence
        {"--at", "0", "--from", "0", "--to", "5"},
        {"--video", "v.mp4", "--at", "0"},         // video needs a sequence
        {"--mesh", "39"},
        {"--texture", "16"},
        {"--mesh", "1", "--texture", "1"},
        {"--mesh", "1", "--at", "0"},
        {"--out", "", "--at", "0"},
        {"--wav-end", "100", "--at", "0"},         // an end without a WAV
        {"--wav", "s.wav", "--wav-end", "-5"},
        {"--content-hash", "--at", "0"},           // the hashes run on their own
        {"--content-hash", "--mesh", "3"},
        {"--wav", "s.wav", "--content-hash"},
        {"--from", "0", "--to", "10", "--segments", "2"},                    // segments of a video
        {"--from", "0", "--to", "10", "--segments", "65", "--video", "v.mkv"},
        {"--join", "--video", "v.mkv"},                                     // no files
        {"--join", "a.mkv"},                                                // no output
        {"--join", "a.mkv", "--video", "v.mkv", "--from", "0", "--to", "10"},
        {"--join", "a.mkv", "--video", "v.mkv", "--codec", "ffv1"},
        {"--at", "500", "--sequence-from", "0"},                            // needs a range
        {"--from", "500", "--to", "900", "--sequence-from", "600"},         // after the range
        {"--join", "a.mkv", "--video", "v.mkv", "--sequence-from", "0"},
    };
    for (const auto& args : bad) {
        RenderOptions o;
        std::string error;
        std::string line;
        for (const char* a : args) line += std::string(a) + " ";
        EXPECT_EQ(parse(args, &o, &error), ParseResult::Error) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(FrameTimes, SequenceIsInclusiveAndDoesNotDrift) {
    RenderOptions o;
    ASSERT_EQ(parse({"--from", "1000", "--to", "2000", "--fps", "3"}, &o), ParseResult::Ok);
    // Frame i lies at from + i * 1000 / fps, multiplied before it is divided and rounded down,
    // which gives 1333, 1666 and 2000. Adding a rounded step of 333 each time would end at 1999.
    EXPECT_EQ(frameTimes(o), (std::vector<int32_t>{1000, 1333, 1666, 2000}));

    RenderOptions sixty;
    ASSERT_EQ(parse({"--from", "0", "--to", "60000"}, &sixty), ParseResult::Ok);
    const std::vector<int32_t> t = frameTimes(sixty);
    // The rate is 60 when none is given: 60 seconds make 3600 intervals and so 3601 frames, as
    // both ends are included. Frame 3 is at 50, not at 3 * 16 = 48.
    ASSERT_EQ(t.size(), 3601u);
    EXPECT_EQ(t[1], 16);
    EXPECT_EQ(t[3], 50);
    EXPECT_EQ(t.back(), 60000);

    RenderOptions single;
    ASSERT_EQ(parse({"--from", "5", "--to", "5"}, &single), ParseResult::Ok);
    EXPECT_EQ(frameTimes(single), (std::vector<int32_t>{5}));
}

TEST(FrameTimes, AtListKeepsItsOrder) {
    RenderOptions o;
    ASSERT_EQ(parse({"--at", "900,0,235000"}, &o), ParseResult::Ok);
    // Unlike a range, a list may step back in time; the times stay in the order typed.
    EXPECT_EQ(frameTimes(o), (std::vector<int32_t>{900, 0, 235000}));
}

TEST(Pattern, TimeIndexWidthsAndLiteralPercent) {
    // %d stands for the time and %n for the index. A width with a leading 0 pads with zeros, any
    // other with spaces, so %3n of 2 gives two spaces and a 2. Text that is not a field is copied
    // as it is, and %% becomes one percent sign.
    const struct {
        const char* pattern;
        int32_t time;
        int index;
        const char* name;
    } cases[] = {
        {"frame_%d.png", 1500, 3, "frame_1500.png"},
        {"seq/%n_%d.png", 0, 12, "seq/12_0.png"},
        {"100%%_%x%", 7, 1, "100%_%x%"},
        {"plain.png", 7, 1, "plain.png"},
        // Widths as printf has them, so that names sort in frame order.
        {"f_%04n.png", 0, 7, "f_0007.png"},
        {"f_%04n.png", 0, 12345, "f_12345.png"},  // wider than the width: all digits
        {"t_%06d.png", 235000, 0, "t_235000.png"},
        {"t_%06d.png", 16, 0, "t_000016.png"},
        {"%3n|%1d", 5, 2, "  2|5"},
        {"%0n", 0, 4, "4"},
        {"%-4n %04x %0", 1, 2, "%-4n %04x %0"},  // not fields: kept as written
        {"%04%n", 1, 2, "%042"},  // "%04" is no field; the "%n" after it is
    };
    for (const auto& c : cases) EXPECT_EQ(expandPattern(c.pattern, c.time, c.index), c.name) << c.pattern;
    EXPECT_TRUE(patternHasField("a_%05n.png", 'n'));
    EXPECT_FALSE(patternHasField("a_%05n.png", 'd'));
    // The %% has to be taken as a pair first; a plain search for %d would find one starting at its
    // second percent sign.
    EXPECT_FALSE(patternHasField("100%%d.png", 'd'));
}

TEST(Pattern, TextureOutputsGetTheirNumberWhereThePatternHasNone) {
    EXPECT_EQ(textureOutputPath("tex.png", 1, 3), "tex_1.png");
    // The dot belongs to the directory and not to a file extension, so the number goes at the end.
    EXPECT_EQ(textureOutputPath("dir.v2/tex", 2, 3), "dir.v2/tex_2");
    EXPECT_EQ(textureOutputPath("tex_%02n.png", 1, 3), "tex_01.png");
    EXPECT_EQ(textureOutputPath("tex.png", 0, 1), "tex.png") << "one output: the name as given";
}

TEST(Pattern, SeveralFramesNeedAFieldThatTellsThemApart) {
    // Two frames with one name would overwrite each other, so a pattern with neither %d nor %n is
    // refused once more than one PNG is to be written. A width of 32 is taken and 33 is not, even
    // for a single frame.
    const struct {
        std::vector<const char*> args;
        bool ok;
    } cases[] = {
        {{"--at", "0,1000", "--out", "same.png"}, false},
        {{"--from", "0", "--to", "100", "--out", "same.png"}, false},
        {{"--at", "0,1000", "--out", "t_%06d.png"}, true},
        {{"--at", "0,1000", "--out", "i_%3n.png"}, true},
        {{"--at", "0,1000", "--out", "100%%d.png"}, false},  // a literal percent and a d
        {{"--at", "1000", "--out", "one.png"}, true},        // a single frame may have any name
        {{"--from", "5", "--to", "5", "--out", "one.png"}, true},
        {{"--from", "0", "--to", "100", "--video", "v.mp4", "--out", "x.png"}, true},  // no PNGs
        {{"--at", "0", "--out", "f_%033n.png"}, false},     // wider than any name needs
        {{"--at", "0", "--out", "f_%032n.png"}, true},
    };
    for (const auto& c : cases) {
        RenderOptions o;
        std::string error, line;
        for (const char* a : c.args) line += std::string(a) + " ";
        EXPECT_EQ(parse(c.args, &o, &error), c.ok ? ParseResult::Ok : ParseResult::Error) << line << error;
        if (!c.ok) {
            // The message has to name the option at fault.
            EXPECT_NE(error.find("--out"), std::string::npos) << error;
        }
    }
}

TEST(Pattern, PreviewsAreNamedAfterWhatTheyShow) {
    RenderOptions mesh;
    ASSERT_EQ(parse({"--mesh", "7"}, &mesh), ParseResult::Ok);
    // Time and index are both 7 here, so the name comes out the same whichever field the default
    // pattern uses.
    EXPECT_EQ(expandPattern(mesh.out, 7, 7), "mesh_7.png");
    RenderOptions texture;
    ASSERT_EQ(parse({"--texture", "12"}, &texture), ParseResult::Ok);
    // Only output number 2 is passed in, so the texture number 12 must already be part of the
    // default pattern when parsing ends.
    EXPECT_EQ(textureOutputPath(texture.out, 2, 3), "texture_12_2.png");
    RenderOptions named;
    ASSERT_EQ(parse({"--mesh", "7", "--out", "m.obj"}, &named), ParseResult::Ok);
    EXPECT_EQ(named.out, "m.obj");
}

}  // namespace
