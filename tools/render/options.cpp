#include "tools/render/options.h"

namespace {

const char kRenderOwnOptions[] =
    "  --at MS[,MS...]       render one frame at each of these show times\n"
    "  --from MS --to MS     render a fixed-rate sequence between two show times (inclusive)\n"
    "  --fps N               frame rate of a sequence (default 60)\n"
    "  --out PATTERN         PNG output; %d becomes the frame's show time in ms, %n its index\n"
    "                        (default frame_%d.png)\n"
    "  --video FILE          encode the sequence and the soundtrack into FILE through ffmpeg\n"
    "                        (.mp4, .mov or .mkv)\n"
    "  --codec C             video codec: h264 (default) or ffv1 (lossless, .mkv only)\n"
    "  --wav FILE            write the soundtrack as 32-bit float stereo WAV at 44100 Hz\n"
    "  --wav-end MS          end the WAV at this show time instead of the song's end\n"
    "  --mesh N              preview mesh slot N (0-38) into --out\n"
    "  --texture K           write the output textures of recipe K (0-15) as PNG into --out,\n"
    "                        %n becoming the output number\n"
    "  --content-hash        print a hash of every mesh slot and of every recipe's texels at\n"
    "                        each quality (only at --quality Q when given), one line each\n"
    "  --quiet               no progress on standard error (errors still show)\n";

bool parseTimes(const char* text, std::vector<int32_t>* out) {
    if (!text || !*text) return false;
    std::string all(text);
    size_t pos = 0;
    for (;;) {
        size_t comma = all.find(',', pos);
        std::string item = all.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int32_t t;
        if (!parseShowTime(item.c_str(), &t)) return false;
        out->push_back(t);
        if (comma == std::string::npos) return true;
        pos = comma + 1;
    }
}

}  // namespace

std::string renderUsage() { return commandLineUsage("noctil-render", kRenderOwnOptions); }

ParseResult parseRenderOptions(int argc, const char* const* argv, RenderOptions* o,
                               std::string* error) {
    bool haveFrom = false, haveTo = false, haveFps = false, haveQuality = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // The tool's own options without a value.
        if (opt == "--content-hash") {
            o->contentHash = true;
            continue;
        }
        if (opt == "--quiet") {
            o->quiet = true;
            continue;
        }
        if (opt == "--quality") haveQuality = true;
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        switch (parseCommonOption(opt, value, o, error)) {
            case OptionMatch::Help: return ParseHelp;
            case OptionMatch::Version: return ParseVersion;
            case OptionMatch::Error: return ParseError;
            case OptionMatch::TookValue: ++i; continue;
            case OptionMatch::NotCommon: break;
        }
        auto bad = [&](const char* what) {
            *error = badValueMessage(opt, value, what);
            return ParseError;
        };
        long v;
        if (opt == "--at") {
            o->at.clear();
            if (!parseTimes(value, &o->at)) return bad("expected show times 0-235000, comma separated");
        } else if (opt == "--from") {
            if (!parseShowTime(value, &o->from)) return bad("expected a show time 0-235000");
            haveFrom = true;
        } else if (opt == "--to") {
            if (!parseShowTime(value, &o->to)) return bad("expected a show time 0-235000");
            haveTo = true;
        } else if (opt == "--fps") {
            if (!parseWholeNumber(value, 1, 1000, &v)) return bad("expected a frame rate 1-1000");
            o->fps = int(v);
            haveFps = true;
        } else if (opt == "--out") {
            if (!value || !*value) return bad("expected a file pattern");
            o->out = value;
        } else if (opt == "--video") {
            if (!value || !*value) return bad("expected a file name");
            o->video = value;
        } else if (opt == "--codec") {
            const std::string c = value ? value : "";
            if (c != "h264" && c != "ffv1") return bad("expected h264 or ffv1");
            o->codec = c;
        } else if (opt == "--wav") {
            if (!value || !*value) return bad("expected a file name");
            o->wav = value;
        } else if (opt == "--wav-end") {
            if (!parseWholeNumber(value, 0, 1000000, &v)) return bad("expected a time in ms 0-1000000");
            o->wavEnd = int32_t(v);
        } else if (opt == "--mesh") {
            if (!parseWholeNumber(value, 0, 38, &v)) return bad("expected a mesh slot 0-38");
            o->mesh = int(v);
        } else if (opt == "--texture") {
            if (!parseWholeNumber(value, 0, 15, &v)) return bad("expected a texture recipe 0-15");
            o->texture = int(v);
        } else {
            *error = opt + ": unknown option";
            return ParseError;
        }
        ++i;  // every other option of the tool's own takes a value
    }

    finishCommonOptions(o);
    if (haveFrom != haveTo) {
        *error = "--from and --to go together";
        return ParseError;
    }
    o->haveRange = haveFrom;
    if (o->haveRange && o->from > o->to) {
        *error = "--from must not be after --to";
        return ParseError;
    }
    const bool frames = !o->at.empty() || o->haveRange;
    if (!o->at.empty() && o->haveRange) {
        *error = "give either --at or --from/--to";
        return ParseError;
    }
    if (haveFps && !o->haveRange) {
        *error = "--fps needs --from/--to";
        return ParseError;
    }
    if (!o->video.empty() && !o->haveRange) {
        *error = "--video needs --from/--to";
        return ParseError;
    }
    if (!o->codec.empty() && o->video.empty()) {
        *error = "--codec needs --video";
        return ParseError;
    }
    const bool preview = o->mesh >= 0 || o->texture >= 0;
    if (o->mesh >= 0 && o->texture >= 0) {
        *error = "give either --mesh or --texture";
        return ParseError;
    }
    if (preview && (frames || !o->video.empty() || !o->wav.empty())) {
        *error = "--mesh and --texture are previews on their own: no frames, --video or --wav";
        return ParseError;
    }
    if (o->contentHash) {
        if (preview || frames || !o->video.empty() || !o->wav.empty()) {
            *error = "--content-hash runs on its own: no frames, --video, --wav or previews";
            return ParseError;
        }
        if (haveQuality) o->contentHashQuality = o->quality;
        return ParseOk;
    }
    if (o->wavEnd >= 0 && o->wav.empty()) {
        *error = "--wav-end needs --wav";
        return ParseError;
    }
    if (!preview && !frames && o->wav.empty()) {
        *error = "nothing to render: give --at, --from/--to, --wav, --mesh or --texture";
        return ParseError;
    }
    return ParseOk;
}

std::vector<int32_t> frameTimes(const RenderOptions& o) {
    if (!o.haveRange) return o.at;
    std::vector<int32_t> times;
    // Times from the frame index, so rounding never accumulates over a long sequence.
    for (int64_t i = 0;; ++i) {
        const int64_t t = o.from + i * 1000 / o.fps;
        if (t > o.to) break;
        times.push_back(int32_t(t));
    }
    return times;
}

std::string expandPattern(const std::string& pattern, int32_t timeMs, int index) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char c = pattern[i + 1];
            if (c == 'd') { out += std::to_string(timeMs); ++i; continue; }
            if (c == 'n') { out += std::to_string(index); ++i; continue; }
            if (c == '%') { out += '%'; ++i; continue; }
        }
        out += pattern[i];
    }
    return out;
}
