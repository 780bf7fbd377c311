#include "tools/render/video_plan.h"

#include <algorithm>
#include <cctype>

#include "render/frame.h"
#include "tools/render/options.h"

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// ffmpeg reads "name:rest" as a protocol and "-x" as an option; "file:" makes any path a file.
std::string fileUrl(const std::string& path) { return "file:" + path; }

// Milliseconds a 1280 x 720 "High" frame of each shot took in a segment process (two
// rasteriser threads, three cores), measured with bench/render/shot_cost.sh. Shots differ by up
// to 2.7 times, so segments of equal length would end far apart.
constexpr double kShotFrameCost[kShotCount] = {
    1697.0, 1789.0, 1492.0, 1201.0, 1642.0, 1739.0, 1716.0, 1472.0,
    1406.0, 2417.0, 2086.0, 2418.0, 1363.0, 1813.0, 2028.0, 1894.0,
    2277.0, 2123.0, 1910.0, 1839.0, 1696.0, 1568.0, 1963.0, 1906.0,
    1796.0, 2089.0, 1944.0, 2067.0, 2206.0, 2724.0, 2641.0, 3242.0,
    2464.0, 2351.0,
};

}  // namespace

int alignedFrames(int fps) {
    int a = 1000, b = fps;
    while (b) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return fps / a;
}

double frameCost(int32_t t) {
    int32_t shot = 0;
    while (shot + 1 < kShotCount && shotStartTime(shot + 1) <= t) ++shot;
    return kShotFrameCost[shot];
}

std::vector<int> segmentFirstFrames(const VideoPlan& plan, int count) {
    // Work before each frame, then in all.
    std::vector<double> before(size_t(plan.frames) + 1, 0.0);
    for (int i = 0; i < plan.frames; ++i)
        before[size_t(i) + 1] = before[size_t(i)] + frameCost(plan.from + int32_t(int64_t(i) * 1000 / plan.fps));
    const double total = before.back();
    const int align = alignedFrames(plan.fps);
    std::vector<int> firsts = {0};
    for (int i = 1; i < count && plan.frames > 0; ++i) {
        // The aligned cut nearest to an even share of the work.
        const double share = total * i / count;
        int cut = int(std::lower_bound(before.begin(), before.end() - 1, share) - before.begin());
        const int down = cut / align * align, up = down + align;
        cut = up < plan.frames && before[size_t(up)] - share < share - before[size_t(down)] ? up : down;
        if (cut > firsts.back() && cut < plan.frames) firsts.push_back(cut);
    }
    firsts.push_back(plan.frames);
    return firsts;
}

int64_t songFrameAt(int32_t t) { return int64_t(t) * kSongRate / 1000; }

bool planVideo(const RenderOptions& o, VideoPlan* plan, std::string* error) {
    const std::string ext = lowerExtension(o.video);
    if (ext == "mp4" || ext == "m4v") plan->muxer = "mp4";
    else if (ext == "mov") plan->muxer = "mov";
    else if (ext == "mkv") plan->muxer = "matroska";
    else {
        *error = o.video + ": give the video file a .mp4, .mov or .mkv name";
        return false;
    }
    plan->lossless = o.codec == "ffv1";
    if (plan->lossless && plan->muxer != "matroska") {
        *error = "--codec ffv1 needs a .mkv file";
        return false;
    }
    plan->width = o.windowWidth;
    plan->height = o.windowHeight;
    // 4:2:0 chroma, which every player takes, halves both directions.
    if (!plan->lossless && (plan->width % 2 || plan->height % 2)) {
        *error = "H.264 video needs an even width and height, not " + std::to_string(plan->width) +
                 "x" + std::to_string(plan->height) + " (--codec ffv1 takes any size)";
        return false;
    }
    plan->fps = o.fps;
    plan->from = o.from;
    plan->sequenceFrom = sequenceOrigin(o);
    plan->frames = int(frameTimes(o).size());
    plan->audioStart = songFrameAt(o.from);
    plan->audioFrames = (int64_t(plan->frames) * kSongRate + plan->fps / 2) / plan->fps;
    return true;
}

std::string captureComment(const VideoPlan& p) {
    return "comment=noctil-render from " + std::to_string(p.from) + " ms at " + std::to_string(p.fps) +
           " fps, particles from " + std::to_string(p.sequenceFrom) + " ms";
}

std::vector<std::string> encodeArgs(const VideoPlan& p, const std::string& videoPath) {
    std::vector<std::string> a = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24",
        "-s", std::to_string(p.width) + "x" + std::to_string(p.height),
        "-framerate", std::to_string(p.fps), "-i", "pipe:0", "-an"};
    if (p.lossless) {
        // Every frame a key frame with checksummed slices: exact and cut anywhere.
        for (const char* s : {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1",
                              "-pix_fmt", "bgr0"})
            a.push_back(s);
    } else {
        // The show's colours are sRGB; convert with and label as BT.709 so players agree.
        for (const char* s : {"-c:v", "libx264", "-preset", "medium", "-crf", "18",
                              "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                              "-colorspace", "bt709", "-color_primaries", "bt709",
                              "-color_trc", "bt709", "-color_range", "tv"})
            a.push_back(s);
    }
    for (const std::string& s : {std::string("-metadata"), captureComment(p), std::string("-f"), p.muxer,
                                 fileUrl(videoPath)})
        a.push_back(s);
    return a;
}

std::vector<std::string> muxArgs(const VideoPlan& p, const std::string& videoPath,
                                 const std::string& audioPath, const std::string& outPath) {
    std::vector<std::string> a = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-i", fileUrl(videoPath),
        "-f", "f32le", "-ar", std::to_string(kSongRate), "-ac", "2", "-i", fileUrl(audioPath),
        "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    if (p.lossless) {
        for (const char* s : {"-c:a", "pcm_f32le"}) a.push_back(s);
    } else {
        for (const char* s : {"-c:a", "aac", "-b:a", "256k"}) a.push_back(s);
    }
    // Index at the front so players and browsers can start before the whole file is read.
    if (p.muxer != "matroska")
        for (const char* s : {"-movflags", "+faststart"}) a.push_back(s);
    for (const std::string& s : {std::string("-metadata"), captureComment(p)}) a.push_back(s);
    for (const std::string& s : {std::string("-f"), p.muxer, fileUrl(outPath)}) a.push_back(s);
    return a;
}
