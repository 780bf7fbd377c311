/*
 * Parses the tool's command line into RenderOptions, and derives from those options the frame
 * times and output file names used by the modes. Parsing has two stages: a loop stores each value
 * after checking it alone, then a series of tests rejects combinations that do not fit together.
 * The file name checks come last because they count frames, which needs a valid range and rate.
 * One reader of pattern fields serves checking, searching and expanding, so the three agree on
 * what counts as a field.
 */
#include "tools/render/options.h"

#include <cstring>

namespace {

const char kRenderOwnOptions[] =
    "  --at MS[,MS...]       render one frame at each of these show times\n"
    "  --from MS --to MS     render a fixed-rate sequence between two show times (inclusive)\n"
    "  --fps N               frame rate of a sequence (default 60)\n"
    "  --sequence-from MS    the --from/--to frames continue a sequence begun at MS: its\n"
    "                        particles run on from there as in one capture from MS, over any\n"
    "                        cut between (default: --from; for pieces of a longer capture)\n"
    "  --out PATTERN         PNG output; %d becomes the frame's show time in ms, %n its index,\n"
    "                        with a printf width if wanted (%06d, %04n); several frames need\n"
    "                        one of them (default frame_%d.png)\n"
    "  --video FILE          encode the sequence and the soundtrack into FILE through ffmpeg\n"
    "                        (.mp4, .mov or .mkv)\n"
    "  --codec C             video codec: h264 (default) or ffv1 (lossless, .mkv only)\n"
    "  --segments N          render the --video range as N time ranges in N processes at once\n"
    "                        and join them (default: from the processors and the memory)\n"
    "  --join A B ...        join captured segments, in show order, into --video FILE without\n"
    "                        re-encoding the picture; the soundtrack is added once\n"
    "  --wav FILE            write the soundtrack as 32-bit float stereo WAV at 44100 Hz\n"
    "  --wav-end MS          end the WAV at this show time instead of the song's end\n"
    "  --mesh N              preview mesh slot N (0-38) as a PNG (default mesh_N.png); an --out\n"
    "                        ending in .obj writes the slot as Wavefront OBJ instead (its quads\n"
    "                        with positions, texture coordinates and normals);\n"
    "                        NOCTIL_MESH_VIEW=x,y,z sets the direction to the eye\n"
    "  --texture K           write the output textures of recipe K (0-15) as PNG (default\n"
    "                        texture_K.png); %n becomes the output number (0 albedo, 1 specular\n"
    "                        and roughness, 2 normal and height, 3 emissive); without %n a\n"
    "                        recipe with several outputs gets _0, _1 ... before the extension\n"
    "  --content-hash        print a hash of every mesh slot and of every recipe's texels at\n"
    "                        each quality (only at --quality Q when given), one line each\n"
    "  --quiet               no progress on standard error (errors still show)\n";

// Appends the times in the order given, duplicates included. On a bad item those before it stay in
// the list, so the caller must treat the list as unusable after false.
bool parseTimes(const char* text, std::vector<int32_t>* out) {
    if (!text || !*text) return false;
    std::string all(text);
    size_t pos = 0;
    for (;;) {
        size_t comma = all.find(',', pos);
        // The length is the distance to the comma, or npos for the last item, which takes the
        // rest: "0,1500" gives "0" and then "1500".
        std::string item = all.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int32_t t;
        if (!parseShowTime(item.c_str(), &t)) return false;
        out->push_back(t);
        if (comma == std::string::npos) return true;
        pos = comma + 1;
    }
}

// Previews are named after what they show unless --out names them; a pattern must tell the
// frames it names apart.
ParseResult finishOutputNames(RenderOptions* o, bool haveOut, std::string* error) {
    if (!haveOut && o->mesh >= 0) o->out = "mesh_%d.png";
    // The recipe number is written straight into the name, so no field is left in it;
    // textureOutputPath adds the output number when there are several outputs.
    if (!haveOut && o->texture >= 0) o->out = "texture_" + std::to_string(o->texture) + ".png";
    if (!checkOutputPattern(o->out, error)) return ParseResult::Error;
    // With --video no PNG is written per frame, so the pattern needs no field to tell frames
    // apart.
    const bool pngFrames = o->video.empty() && (!o->at.empty() || o->haveRange);
    // The frame list is built last, when the pattern has neither field; a single frame may have a
    // fixed name.
    if (pngFrames && !patternHasField(o->out, 'd') && !patternHasField(o->out, 'n') &&
        frameTimes(*o).size() > 1) {
        *error = "--out " + o->out + ": several frames need %d (show time) or %n (index) in the name";
        return ParseResult::Error;
    }
    return ParseResult::Ok;
}

}  // namespace

std::string renderUsage() { return commandLineUsage("noctil-render", kRenderOwnOptions); }

// On Error the message is set and the options may be half filled, so they are to be used after Ok
// alone. Options can come in any order, since rules that involve two of them wait until the loop
// is done.
ParseResult parseRenderOptions(int argc, const char* const* argv, RenderOptions* o,
                               std::string* error) {
    bool haveFrom = false, haveTo = false, haveFps = false, haveQuality = false, haveOut = false;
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
        // Just notes that the option was given; parseCommonOption reads the value.
        if (opt == "--quality") haveQuality = true;
        // Null when the option is the last argument, so the checks below have to cope with a
        // missing value as well as an empty one.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        switch (parseCommonOption(opt, value, o, error)) {
            case OptionMatch::Help: return ParseResult::Help;
            case OptionMatch::Version: return ParseResult::Version;
            case OptionMatch::Error: return ParseResult::Error;
            // The increment steps over the value, and continue goes on with the outer loop, past
            // the tool's own options.
            case OptionMatch::TookValue: ++i; continue;
            case OptionMatch::NotCommon: break;
        }
        // Captures by reference, so the message names the option and value of the current pass.
        auto bad = [&](const char* what) {
            *error = badValueMessage(opt, value, what);
            return ParseResult::Error;
        };
        long v;
        if (opt == "--join") {  // a list of files up to the next option
            // A second --join replaces the first list instead of adding to it.
            o->join.clear();
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) o->join.push_back(argv[++i]);
            // In "--join a.mkv b.mkv --video out.mkv" the list takes two files and leaves i on
            // b.mkv. The continue below must skip the increment at the end of the loop, or --video
            // would be passed over.
            if (o->join.empty()) return bad("expected the segment files");
            continue;
        }
        if (opt == "--at") {
            // A repeated --at starts over, so the last one counts.
            o->at.clear();
            if (!parseTimes(value, &o->at)) return bad("expected show times 0-235000, comma separated");
        } else if (opt == "--from") {
            if (!parseShowTime(value, &o->from)) return bad("expected a show time 0-235000");
            haveFrom = true;
        } else if (opt == "--to") {
            if (!parseShowTime(value, &o->to)) return bad("expected a show time 0-235000");
            haveTo = true;
        } else if (opt == "--sequence-from") {
            if (!parseShowTime(value, &o->sequenceFrom)) return bad("expected a show time 0-235000");
        } else if (opt == "--fps") {
            if (!parseWholeNumber(value, 1, 1000, &v)) return bad("expected a frame rate 1-1000");
            o->fps = int(v);
            haveFps = true;
        } else if (opt == "--out") {
            if (!value || !*value) return bad("expected a file pattern");
            o->out = value;
            haveOut = true;
        } else if (opt == "--video") {
            if (!value || !*value) return bad("expected a file name");
            o->video = value;
        } else if (opt == "--codec") {
            const std::string c = value ? value : "";
            if (c != "h264" && c != "ffv1") return bad("expected h264 or ffv1");
            o->codec = c;
        } else if (opt == "--segments") {
            if (!parseWholeNumber(value, 1, kMaxSegments, &v)) return bad("expected 1 to 64 segments");
            o->segments = int(v);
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
            return ParseResult::Error;
        }
        ++i;  // every other option of the tool's own takes a value
    }

    finishCommonOptions(o);
    if (haveFrom != haveTo) {
        *error = "--from and --to go together";
        return ParseResult::Error;
    }
    // Either flag would do here, as the test above has shown them equal.
    o->haveRange = haveFrom;
    // Equal times are allowed and give a sequence of one frame.
    if (o->haveRange && o->from > o->to) {
        *error = "--from must not be after --to";
        return ParseResult::Error;
    }
    const bool frames = !o->at.empty() || o->haveRange;
    if (!o->at.empty() && o->haveRange) {
        *error = "give either --at or --from/--to";
        return ParseResult::Error;
    }
    if (haveFps && !o->haveRange) {
        *error = "--fps needs --from/--to";
        return ParseResult::Error;
    }
    // Handled before the other combinations because a join has --video without --from/--to, which
    // a later test refuses. Returning here also skips the check of the --out pattern.
    if (!o->join.empty()) {
        if (o->video.empty() || frames || !o->wav.empty() || o->segments > 0 || !o->codec.empty() ||
            o->mesh >= 0 || o->texture >= 0 || o->contentHash || o->sequenceFrom >= 0) {
            *error = "--join takes only --video OUT (size, codec and times come from the segments)";
            return ParseResult::Error;
        }
        return ParseResult::Ok;
    }
    if (o->sequenceFrom >= 0 && !o->haveRange) {
        *error = "--sequence-from needs --from/--to";
        return ParseResult::Error;
    }
    // Without the option the value is -1 and passes, since show times start at 0.
    if (o->sequenceFrom > o->from) {
        *error = "--sequence-from must not be after --from";
        return ParseResult::Error;
    }
    if (!o->video.empty() && !o->haveRange) {
        *error = "--video needs --from/--to";
        return ParseResult::Error;
    }
    if (o->segments > 0 && o->video.empty()) {
        *error = "--segments needs --video";
        return ParseResult::Error;
    }
    if (!o->codec.empty() && o->video.empty()) {
        *error = "--codec needs --video";
        return ParseResult::Error;
    }
    const bool preview = o->mesh >= 0 || o->texture >= 0;
    if (o->mesh >= 0 && o->texture >= 0) {
        *error = "give either --mesh or --texture";
        return ParseResult::Error;
    }
    if (preview && (frames || !o->video.empty() || !o->wav.empty())) {
        *error = "--mesh and --texture are previews on their own: no frames, --video or --wav";
        return ParseResult::Error;
    }
    // Returns before the test for nothing to render, which a run with this option alone would
    // fail.
    if (o->contentHash) {
        if (preview || frames || !o->video.empty() || !o->wav.empty()) {
            *error = "--content-hash runs on its own: no frames, --video, --wav or previews";
            return ParseResult::Error;
        }
        // The flag decides, not the value: without an explicit --quality the field stays -1 and
        // all three qualities are hashed.
        if (haveQuality) o->contentHashQuality = o->quality;
        return ParseResult::Ok;
    }
    if (o->wavEnd >= 0 && o->wav.empty()) {
        *error = "--wav-end needs --wav";
        return ParseResult::Error;
    }
    // --video needs no mention here: it was refused above without a range, so it implies frames.
    if (!preview && !frames && o->wav.empty()) {
        *error = "nothing to render: give --at, --from/--to, --wav, --mesh or --texture";
        return ParseResult::Error;
    }
    return finishOutputNames(o, haveOut, error);
}

// The show time at which the sequence's state begins, which may lie before the first frame
// written. For --from 5000 with --sequence-from 2000 it is 2000; without the latter it is 5000.
int32_t sequenceOrigin(const RenderOptions& o) { return o.sequenceFrom >= 0 ? o.sequenceFrom : o.from; }

// For --at the list comes back as typed, neither sorted nor freed of duplicates. A range gives at
// least one time, because index 0 lands on --from, and it includes --to when a frame falls exactly
// there.
std::vector<int32_t> frameTimes(const RenderOptions& o) {
    if (!o.haveRange) return o.at;
    std::vector<int32_t> times;
    // Times from the frame index, so rounding never accumulates over a long sequence.
    for (int64_t i = 0;; ++i) {
        // Multiplying before dividing keeps the error below 1 ms. From 1000 at 60 fps the times
        // are 1000, 1016, 1033, 1050; adding a rounded step of 16 would lose 40 ms each second.
        // The 64-bit index keeps the product from overflowing.
        const int64_t t = o.from + i * 1000 / o.fps;
        if (t > o.to) break;
        times.push_back(int32_t(t));
    }
    return times;
}

namespace {

constexpr int kMaxFieldWidth = 32;

// One field of an output pattern: "%d" or "%n" with an optional zero flag and width, as printf
// writes them ("%04n", "%6d"); "%%" is a literal percent. Returns the characters the field
// takes at `at`, 0 when there is none there.
struct PatternField {
    char kind = 0;   // 'd', 'n' or '%'
    bool zero = false;
    int width = 0;
};
// For "%04n" it sets zero, width 4 and kind 'n' and returns 4. An unfinished or unknown field such
// as "%5x" returns 0, and callers then treat its percent sign as ordinary text.
size_t readField(const std::string& pattern, size_t at, PatternField* field) {
    // Returns before the field is reset, so it may still hold the previous match; callers must
    // look at the count before the field.
    if (pattern[at] != '%') return 0;
    size_t i = at + 1;
    *field = PatternField{};
    if (i < pattern.size() && pattern[i] == '%') {
        field->kind = '%';
        return 2;
    }
    // One leading zero is the flag; digits after it, further zeros included, belong to the width.
    if (i < pattern.size() && pattern[i] == '0') {
        field->zero = true;
        ++i;
    }
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
        field->width = field->width * 10 + (pattern[i] - '0');
        // The cap keeps a long run of digits from overflowing the int while staying above the
        // permitted width: 99999 ends up as 1000 and is still refused.
        if (field->width > 1000) field->width = 1000;  // reported by checkOutputPattern
        ++i;
    }
    if (i < pattern.size() && (pattern[i] == 'd' || pattern[i] == 'n')) {
        field->kind = pattern[i];
        return i + 1 - at;
    }
    return 0;
}

}  // namespace

// Whole fields are skipped, so "%%d" counts as a literal percent followed by the letter d, not as
// a %d field.
bool patternHasField(const std::string& pattern, char kind) {
    PatternField field;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const size_t n = readField(pattern, i, &field);
        if (n && field.kind == kind) return true;
        // One less than the field's length, because the loop adds the last step itself.
        if (n) i += n - 1;
    }
    return false;
}

bool checkOutputPattern(const std::string& pattern, std::string* error) {
    PatternField field;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const size_t n = readField(pattern, i, &field);
        // A literal "%%" has width 0 and passes, and malformed fields count as plain text, so
        // excessive width is the one reason for refusal.
        if (n && field.width > kMaxFieldWidth) {
            *error = "--out " + pattern + ": a field is at most " + std::to_string(kMaxFieldWidth) +
                     " characters wide";
            return false;
        }
        if (n) i += n - 1;
    }
    return true;
}

// With time 1500 and index 3, "shot_%06d_%n.png" becomes "shot_001500_3.png". Characters that
// start no field are copied unchanged.
std::string expandPattern(const std::string& pattern, int32_t timeMs, int index) {
    std::string out;
    PatternField field;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const size_t n = readField(pattern, i, &field);
        if (!n) {
            out += pattern[i];
            continue;
        }
        i += n - 1;
        if (field.kind == '%') {
            out += '%';
            continue;
        }
        const std::string digits = std::to_string(field.kind == 'd' ? int64_t(timeMs) : int64_t(index));
        // Limits the padding even for a pattern that has not been through checkOutputPattern.
        const int width = field.width < kMaxFieldWidth ? field.width : kMaxFieldWidth;
        // The width is a minimum: a longer number is written in full, so 12345 under "%03d" stays
        // 12345.
        if (int(digits.size()) < width) out.append(size_t(width) - digits.size(), field.zero ? '0' : ' ');
        out += digits;
    }
    return out;
}

// %n is the output number. Without %n a recipe with several outputs would write them all to
// one file, so the number then goes before the extension.
std::string textureOutputPath(const std::string& pattern, int32_t output, int32_t outputs) {
    // Output 1 of 3 under "out/tex.png" goes to "out/tex_1.png". A recipe with a single output
    // keeps the name as given.
    if (outputs > 1 && !patternHasField(pattern, 'n')) {
        std::string::size_type dot = pattern.rfind('.');
        const std::string::size_type slash = pattern.rfind('/');
        // A dot before the last slash belongs to a directory, not to an extension: "run.1/tex"
        // becomes "run.1/tex_0". With no extension the number goes at the end.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            dot = pattern.size();
        }
        // The number is inserted as a field and expanded together with the rest, so other fields
        // in the name still work; a %d becomes 0, as a texture has no show time.
        return expandPattern(pattern.substr(0, dot) + "_%n" + pattern.substr(dot), 0, output);
    }
    return expandPattern(pattern, 0, output);
}
