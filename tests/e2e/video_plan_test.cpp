// What noctil-render --video decides before it renders: the file type, the frame and sound spans
// that keep picture and music together, and ffmpeg arguments that never read the file name as
// anything but a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/frame.h"
#include "tools/render/options.h"
#include "tools/render/video_plan.h"

namespace {

// Goes through the real parser, so the cases below are written as a user would type them. The
// program name is put in front because the parser is handed a whole argv. A refused command line
// marks the test failed but still returns the options, so a case that is meant to be refused by
// planVideo must first parse without error.
RenderOptions parsed(std::vector<const char*> args) {
    RenderOptions o;
    std::string error;
    args.insert(args.begin(), "noctil-render");
    EXPECT_EQ(parseRenderOptions(int(args.size()), args.data(), &o, &error), ParseResult::Ok) << error;
    return o;
}

// True when b directly follows a, which ties a flag to its value: "-c:v" followed later by an
// unrelated "copy" does not count. Writing the bound as i + 1 < size keeps an empty list from
// wrapping the unsigned size round.
bool has(const std::vector<std::string>& args, const std::string& a, const std::string& b) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == a && args[i + 1] == b) return true;
    return false;
}

TEST(VideoPlan, ShowTimeToSongFrame) {
    // Show time 0 is song frame 0; 44.1 frames a millisecond, whole frames toward zero.
    EXPECT_EQ(songFrameAt(0), 0);
    // 10 * 441 / 10 comes out whole, while 1234 ms gives 54419.4 and drops the fraction.
    EXPECT_EQ(songFrameAt(10), 441);
    EXPECT_EQ(songFrameAt(1234), 54419);
    EXPECT_EQ(songFrameAt(235000), int64_t(235000) * 441 / 10);
}

TEST(VideoPlan, FileTypesAndCodecs) {
    // codec may be null, which leaves --codec off the command line and tests the default. muxer
    // and lossless are compared only for accepted cases, so refused ones leave them blank.
    struct Case {
        const char* file;
        const char* codec;
        const char* size;
        bool ok;
        const char* muxer;
        bool lossless;
    };
    // The type comes from the last extension of the file itself, in either letter case: the dot in
    // "dir.x/A.MP4" does no harm, "mp4" has no extension, and "dir.mp4/a" has one only on its
    // directory. The odd sizes show that the size rule depends on the codec: 161x91 passes with
    // ffv1, while 161x90 fails with h264.
    const Case cases[] = {
        {"a.mp4", nullptr, "160x90", true, "mp4", false},
        {"dir.x/A.MP4", nullptr, "160x90", true, "mp4", false},
        {"a.m4v", nullptr, "160x90", true, "mp4", false},
        {"a.mov", nullptr, "160x90", true, "mov", false},
        {"a.mkv", nullptr, "160x90", true, "matroska", false},
        {"a.mkv", "ffv1", "161x91", true, "matroska", true},  // lossless takes odd sizes
        {"a.mkv", "h264", "161x90", false, "", false},        // 4:2:0 needs even sizes
        {"a.mp4", nullptr, "160x91", false, "", false},
        {"a.mp4", "ffv1", "160x90", false, "", false},        // ffv1 only in Matroska
        {"a.avi", nullptr, "160x90", false, "", false},
        {"mp4", nullptr, "160x90", false, "", false},
        {"dir.mp4/a", nullptr, "160x90", false, "", false},
    };
    for (const Case& c : cases) {
        // The span is short because nothing is rendered here; it just has to be a valid one.
        std::vector<const char*> args = {"--video", c.file, "--from", "0", "--to", "100",
                                         "--size", c.size};
        if (c.codec) {
            args.push_back("--codec");
            args.push_back(c.codec);
        }
        const RenderOptions o = parsed(args);
        VideoPlan plan;
        std::string error;
        // parsed() has already expected the command line to be accepted, so a refusal here comes
        // from the plan, not from the option parser.
        EXPECT_EQ(planVideo(o, &plan, &error), c.ok) << c.file << " " << (c.codec ? c.codec : "");
        if (c.ok) {
            EXPECT_EQ(plan.muxer, c.muxer) << c.file;
            EXPECT_EQ(plan.lossless, c.lossless) << c.file;
        } else {
            // A refusal has to carry a message; its wording is left open.
            EXPECT_FALSE(error.empty()) << c.file;
        }
    }
}

// Both ends of the span are rendered, hence the extra frame: 1000 to 3000 ms at 10 fps is 20 steps
// and 21 frames. The sound lasts frames / fps and not to - from, so it ends with the last picture:
// 21 frames of 4410 song frames each.
TEST(VideoPlan, FramesAndSoundSpan) {
    struct Case {
        const char* from;
        const char* to;
        const char* fps;
        int frames;
        int64_t audioStart;
        int64_t audioFrames;
    };
    // The uneven cases pin the rounding. 1234 to 2233 ms at 7 fps is 6.99 steps, cut to 6, so 7
    // frames. A start of 5 ms is song frame 220.5, cut to 220. At 13 fps, 14 * 44100 / 13 is
    // 47492.3, and adding 6, half the divisor, before the division rounds it to 47492.
    const Case cases[] = {
        {"1000", "3000", "10", 21, 44100, 21 * 4410},
        {"0", "0", "60", 1, 0, 735},                      // one frame still lasts 1/fps
        {"1234", "2233", "7", 7, 54419, 44100},           // 7 frames of 1/7 s: one second
        {"5", "1005", "30", 31, 220, 31 * 1470},
        {"0", "1000", "13", 14, 0, (14 * 44100 + 6) / 13},  // rounded to the nearest frame
        {"0", "235000", "60", 14101, 0, int64_t(14101) * 735},
    };
    for (const Case& c : cases) {
        const RenderOptions o =
            parsed({"--video", "a.mp4", "--from", c.from, "--to", c.to, "--fps", c.fps});
        VideoPlan plan;
        std::string error;
        // Ends the test at the first plan that fails, since its fields would mean nothing in the
        // comparisons below.
        ASSERT_TRUE(planVideo(o, &plan, &error)) << error;
        EXPECT_EQ(plan.frames, c.frames) << c.from << "-" << c.to << " @" << c.fps;
        // The plan counts frames by itself and the render loop walks frameTimes. If the two
        // disagreed, the sound span would no longer fit the pictures delivered.
        EXPECT_EQ(plan.frames, int(frameTimes(o).size())) << "the loop renders the planned frames";
        EXPECT_EQ(plan.audioStart, c.audioStart) << c.from;
        EXPECT_EQ(plan.audioFrames, c.audioFrames) << c.from << "-" << c.to << " @" << c.fps;
    }
}

// With both sizes given, the window size wins: frames drawn at 320x180 are presented at 640x360,
// and that is what the encoder must be told. Raw pictures carry no size of their own, so a wrong
// -s would slice them at the wrong rows.
TEST(VideoPlan, PresentedSizeIsThePictureSize) {
    const RenderOptions o =
        parsed({"--video", "a.mp4", "--from", "0", "--to", "100", "--size", "320x180", "--window",
                "640x360"});
    VideoPlan plan;
    std::string error;
    ASSERT_TRUE(planVideo(o, &plan, &error)) << error;
    EXPECT_EQ(plan.width, 640);
    EXPECT_EQ(plan.height, 360);
    EXPECT_TRUE(has(encodeArgs(plan, "p"), "-s", "640x360"));
}

TEST(VideoPlan, FileNamesStayFileNames) {
    // Names ffmpeg would otherwise take as an option, a protocol or a pattern; no shell is
    // involved, so ';' and spaces are only characters.
    const char* names[] = {"-y.mp4", "http://host/x.mp4", "a b;rm -rf c.mp4", "x%d.mp4"};
    for (const char* name : names) {
        const RenderOptions o = parsed({"--video", name, "--from", "0", "--to", "100"});
        VideoPlan plan;
        std::string error;
        ASSERT_TRUE(planVideo(o, &plan, &error)) << name;
        // The work path contains the name too, so the search below also finds it in the encoder's
        // output and in the inputs of the mux.
        const std::string work = std::string(name) + ".work";
        for (const auto& args : {encodeArgs(plan, work), muxArgs(plan, work, work, name)}) {
            EXPECT_EQ(args.front(), "ffmpeg");
            for (const std::string& a : args) {
                // Matching anywhere in the argument catches the name, the work path and a name
                // glued to something else; rfind with position 0 then tests that the argument
                // starts with "file:".
                if (a.find(name) != std::string::npos) {
                    EXPECT_EQ(a.rfind("file:", 0), 0u) << "bare path argument " << a;
                }
            }
        }
        const auto mux = muxArgs(plan, work, work, name);
        // For "a b;rm -rf c.mp4" the last argument is the whole name behind the prefix, not split
        // at its spaces.
        EXPECT_EQ(mux.back(), std::string("file:") + name) << "one argument, the output last";
    }
}

TEST(VideoPlan, LosslessKeepsEveryValue) {
    const RenderOptions o =
        parsed({"--video", "a.mkv", "--codec", "ffv1", "--from", "0", "--to", "100"});
    VideoPlan plan;
    std::string error;
    ASSERT_TRUE(planVideo(o, &plan, &error)) << error;
    // Checked in both steps, because a value could be lost in either: the encoder must store RGB
    // with a lossless codec, and the mux must then leave the picture alone.
    const auto enc = encodeArgs(plan, "p");
    EXPECT_TRUE(has(enc, "-c:v", "ffv1"));
    EXPECT_TRUE(has(enc, "-pix_fmt", "bgr0")) << "RGB kept, no chroma subsampling";
    const auto mux = muxArgs(plan, "p", "s", "o");
    // The stream is copied, not encoded a second time.
    EXPECT_TRUE(has(mux, "-c:v", "copy"));
    EXPECT_TRUE(has(mux, "-c:a", "pcm_f32le")) << "the song's floats as they are";
    // Raw samples have no header, so their format has to be stated for ffmpeg to read them.
    EXPECT_TRUE(has(mux, "-f", "f32le"));
}

// --join places a capture by the comment it carries: its first show time, its frame rate and
// where its particles began.
TEST(VideoPlan, CapturesSayWhereTheyStart) {
    // The two cases differ only in --sequence-from. Without it the particles begin with the first
    // frame, at 20250 ms; with 0 they begin at the start of the show while the capture still
    // starts at 20250 ms.
    const struct {
        std::vector<const char*> extra;
        const char* comment;
    } cases[] = {
        {{}, "comment=noctil-render from 20250 ms at 30 fps, particles from 20250 ms"},
        {{"--sequence-from", "0"}, "comment=noctil-render from 20250 ms at 30 fps, particles from 0 ms"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> args = {"--video", "a.mkv", "--from", "20250", "--to", "21000", "--fps", "30"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RenderOptions o = parsed(args);
        VideoPlan plan;
        std::string error;
        ASSERT_TRUE(planVideo(o, &plan, &error)) << error;
        EXPECT_EQ(captureComment(plan), c.comment);
        // The comment is handed over as one argument, spaces included, right after its flag.
        EXPECT_TRUE(has(encodeArgs(plan, "p"), "-metadata", c.comment)) << "picture-only segments";
        EXPECT_TRUE(has(muxArgs(plan, "p", "s", "o"), "-metadata", c.comment)) << "finished captures";
    }
}

// Work of frames [first, end) of a plan, as the segment cut counts it.
double workOf(const VideoPlan& plan, int first, int end) {
    // Frame i is shown at from + i * 1000 / fps, cut to whole milliseconds: at 60 fps frame 1 is
    // at 16 ms and frame 2 at 33 ms. The product is taken in 64 bits, before the division, so long
    // spans cannot overflow it.
    double work = 0.0;
    for (int i = first; i < end; ++i) work += frameCost(plan.from + int32_t(int64_t(i) * 1000 / plan.fps));
    return work;
}

// Starts at shot 1 because each round also looks one millisecond back, into the shot before. That
// last millisecond must cost the same as its shot's first one, so the change falls exactly on the
// cut.
TEST(VideoPlan, FrameCostFollowsTheShots) {
    // The cost changes only at a shot's first frame.
    for (int32_t shot = 1; shot < kShotCount; ++shot) {
        const int32_t start = shotStartTime(shot);
        EXPECT_EQ(frameCost(start), frameCost(start + 1)) << "shot " << shot;
        EXPECT_EQ(frameCost(start - 1), frameCost(shotStartTime(shot - 1))) << "shot " << shot;
        EXPECT_GT(frameCost(start), 0.0);
    }
    // The last show time still belongs to the last shot.
    EXPECT_EQ(frameCost(235000), frameCost(shotStartTime(kShotCount - 1)));
}

TEST(VideoPlan, SegmentsShareTheWorkOnTheFrameGrid) {
    // count is the number of segments asked for; short spans may give fewer.
    struct Case {
        const char* from;
        const char* to;
        const char* fps;
        int count;
    };
    const Case cases[] = {
        {"0", "235000", "60", 7},        // the whole show, over cheap and dear shots
        {"0", "235000", "24", 10},       // cuts every 3 frames (125 ms)
        {"150000", "152000", "60", 4},   // inside one shot
        {"160000", "175000", "30", 5},   // over three cuts
        {"200000", "200100", "60", 7},   // 7 frames: fewer segments
        {"200000", "200000", "60", 3},   // 1 frame
    };
    for (const Case& c : cases) {
        VideoPlan plan;
        std::string error;
        ASSERT_TRUE(planVideo(parsed({"--from", c.from, "--to", c.to, "--fps", c.fps, "--video", "v.mp4"}),
                              &plan, &error)) << error;
        // The list holds one entry more than there are segments: the first frame of each, then the
        // frame count as the end of the last. Segment i is therefore [firsts[i], firsts[i + 1]).
        const std::vector<int> firsts = segmentFirstFrames(plan, c.count);
        const std::string name = std::string(c.from) + "-" + c.to + " at " + c.fps;
        ASSERT_GE(firsts.size(), 2u) << name;
        ASSERT_LE(int(firsts.size()) - 1, c.count) << name;
        EXPECT_EQ(firsts.front(), 0) << name;
        EXPECT_EQ(firsts.back(), plan.frames) << name;
        // The smallest step between cuts, in frames: 3 at 24 fps, which is 125 ms. Cutting there
        // keeps every segment start on a whole millisecond.
        const int align = alignedFrames(plan.fps);
        double most = 0.0, least = 1e300, dearest = 0.0;
        for (size_t i = 0; i + 1 < firsts.size(); ++i) {
            EXPECT_LT(firsts[i], firsts[i + 1]) << name << ": segment " << i << " is empty";
            // Tests the starts only. The closing entry is the frame count, which may lie off the
            // grid, as 121 frames would at 3 a step.
            EXPECT_EQ(firsts[i] % align, 0) << name << ": cut off the grid";
            const double work = workOf(plan, firsts[i], firsts[i + 1]);
            most = std::max(most, work);
            least = std::min(least, work);
        }
        // The price of the dearest single frame turns the grid step into a bound on work: cuts can
        // move only in whole steps, so shares may differ by that much. Plans with less than a grid
        // step for each requested segment are left out, since they cannot be shared evenly.
        for (int i = 0; i < plan.frames; ++i) dearest = std::max(dearest, workOf(plan, i, i + 1));
        // Each cut is within one grid step of its even share.
        if (plan.frames >= c.count * align)
            EXPECT_LE(most - least, 2.0 * align * dearest) << name;
    }
    // Inside one shot every frame costs the same: equal lengths, as before the costs.
    VideoPlan plan;
    std::string error;
    // 1999 ms at 60 fps is 119 whole steps, so 120 frames, which four segments share as 30 each.
    ASSERT_TRUE(planVideo(parsed({"--from", "150000", "--to", "151999", "--fps", "60", "--video", "v.mp4"}),
                          &plan, &error));
    EXPECT_EQ(segmentFirstFrames(plan, 4), (std::vector<int>{0, 30, 60, 90, 120}));
}

}  // namespace
