#include "tools/synth/song_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

#include "synth/patch_format.h"

namespace {

// Every event of the song, all channels together (a note counts twice). The format would take
// more, but a song this size is already a hundred times the show's; the bound keeps a few bytes
// of repeats from expanding into gigabytes.
constexpr size_t kMaxEvents = 1u << 18;
// Frames the total length may reach (the header's frame count is signed 32-bit).
constexpr double kMaxSongFrames = 2147483000.0;
// Positions beyond this are refused outright; a single BAR:BEAT:TICK stays below it.
constexpr int64_t kFarTick = int64_t(1) << 56;

enum EventType { NoteOn, NoteOff, Control };

struct Event {
    int channel;
    int64_t tick;  // musical ticks from the song start
    EventType type;
    int a, b;      // note and velocity, or controller and value
    int line;
    int order;     // source order, for stable sorting
};

struct Phrase {
    std::string name;
    int line = 0;
    int64_t length = 0;  // musical ticks (0: from the content)
    std::vector<SourceLine> lines;
    // Measured once, from an expansion at 1:1:0: its events and where its content ends.
    bool measured = false;
    size_t events = 0;
    int64_t contentEnd = 0;
};

class Compiler {
public:
    Compiler(const std::string& file, AssetError* error) : file_(file), error_(error) {}

    bool run(const std::string& text, SongResult* out) {
        if (!parse(text)) return false;
        if (!build(out)) return false;
        return true;
    }

private:
    bool fail(int line, const std::string& cause) {
        error_->file = file_;
        error_->line = line;
        error_->cause = cause;
        return false;
    }

    // Position: BAR[:BEAT[:TICK]], bars and beats from 1. Relative positions count from 1:1:0 too.
    // SECTION or SECTION+BAR[:BEAT[:TICK]] counts from a declared section's start (channel level
    // only: a phrase's positions are relative to where it is played).
    bool parsePosition(const std::string& s, int64_t* out, int line, bool sectionsAllowed = false) {
        size_t plus = s.find('+');
        std::string head = s.substr(0, plus);
        if (!head.empty() && !std::isdigit(static_cast<unsigned char>(head[0]))) {
            auto it = std::find_if(sections_.begin(), sections_.end(),
                                   [&](const SongSection& x) { return x.name == head; });
            if (it == sections_.end()) return fail(line, "'" + head + "' is not a section declared above");
            if (!sectionsAllowed) return fail(line, "section positions belong in channel bodies, not in phrases");
            int64_t rel = 0;
            if (plus != std::string::npos && !parsePosition(s.substr(plus + 1), &rel, line)) return false;
            // Sections may count from sections: keep a chain of them from overflowing.
            if (rel > kFarTick - it->tick) return fail(line, "position '" + s + "' lies beyond any song");
            *out = it->tick + rel;
            return true;
        }
        long long part[3] = {1, 1, 0};
        size_t start = 0;
        for (int k = 0; k < 3; ++k) {
            size_t colon = s.find(':', start);
            std::string piece = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!parseInteger(piece, &part[k])) return fail(line, "position '" + s + "' is not BAR[:BEAT[:TICK]]");
            if (colon == std::string::npos) break;
            if (k == 2) return fail(line, "position '" + s + "' has too many parts");
            start = colon + 1;
        }
        if (part[0] < 1 || part[1] < 1 || part[1] > meter_ || part[2] < 0 || part[2] >= resolution_)
            return fail(line, "position '" + s + "' is outside bars from 1, beats 1.." + std::to_string(meter_) +
                                  ", ticks 0.." + std::to_string(resolution_ - 1));
        *out = ((part[0] - 1) * meter_ + (part[1] - 1)) * resolution_ + part[2];
        return true;
    }

    // Duration in beats: 1, 1/2, 0.75, or with a bar suffix (2bar).
    bool parseDuration(const std::string& s, int64_t* out, int line) {
        double beats;
        std::string body = s;
        double scale = 1.0;
        if (body.size() > 3 && body.compare(body.size() - 3, 3, "bar") == 0) {
            body.resize(body.size() - 3);
            scale = meter_;
        }
        if (!parseNumber(body, &beats) || beats <= 0.0)
            return fail(line, "duration '" + s + "' is not a positive number of beats (or N bar)");
        // Compared as a double first: a huge duration must not reach the integer conversion.
        const double ticks = beats * scale * resolution_;
        if (ticks > double(length_)) return fail(line, "duration '" + s + "' is longer than the whole song");
        *out = int64_t(std::llround(ticks));
        if (*out < 1) return fail(line, "duration '" + s + "' is shorter than one tick");
        return true;
    }

    bool parseHeaderNumber(const SourceLine& L, double lo, double hi, double* out) {
        if (L.tokens.size() != 2 || !parseNumber(L.tokens[1], out) || *out < lo || *out > hi)
            return fail(L.number, L.tokens[0] + " takes one number " + std::to_string(int(lo)) + ".." + std::to_string(int(hi)));
        return true;
    }

    bool parse(const std::string& text) {
        lines_ = splitSource(text);
        bool haveTempo = false;
        size_t i = 0;
        // Header statements first: they fix the units of every position below.
        for (; i < lines_.size(); ++i) {
            const SourceLine& L = lines_[i];
            const std::string& k = L.tokens[0];
            double v;
            if (k == "tempo") {
                if (!parseHeaderNumber(L, 20, 400, &v)) return false;
                tempo_ = float(v);
                haveTempo = true;
            } else if (k == "meter") {
                if (!parseHeaderNumber(L, 1, 16, &v) || v != std::floor(v)) return fail(L.number, "meter takes a whole number of beats per bar, 1..16");
                meter_ = int(v);
            } else if (k == "resolution") {
                if (!parseHeaderNumber(L, 1, 960, &v) || v != std::floor(v)) return fail(L.number, "resolution takes whole ticks per beat, 1..960");
                resolution_ = int(v);
            } else {
                break;
            }
        }
        if (!haveTempo) return fail(lines_.empty() ? 1 : lines_[0].number, "the song starts with tempo BPM");
        for (; i < lines_.size(); ++i) {
            const SourceLine& L = lines_[i];
            const std::string& k = L.tokens[0];
            if (k == "length") {
                if (L.tokens.size() != 2 || !parsePosition(L.tokens[1], &length_, L.number, true)) {
                    if (error_->cause.empty()) return fail(L.number, "expected: length BAR[:BEAT[:TICK]]");
                    return false;
                }
                lengthLine_ = L.number;
                if (length_ <= 0) return fail(L.number, "length must lie after the song's start (1:1:0)");
                if (songFrames(length_) > kMaxSongFrames)
                    return fail(L.number, "the song is longer than the frame counter allows");
            } else if (k == "section") {
                // section NAME POSITION: a part of the form, recorded for the tools and tests.
                SongSection sec;
                if (L.tokens.size() != 3 || !isIdentifier(L.tokens[1]))
                    return fail(L.number, "expected: section NAME BAR[:BEAT[:TICK]]");
                sec.name = L.tokens[1];
                sec.line = L.number;
                // A body line starting with the name must not read as a statement.
                if (sec.name == "end" || sec.name == "velocity")
                    return fail(L.number, "'" + sec.name + "' cannot name a section");
                for (const SongSection& x : sections_)
                    if (x.name == sec.name) return fail(L.number, "section '" + sec.name + "' is already declared");
                if (!parsePosition(L.tokens[2], &sec.tick, L.number, true)) return false;
                sections_.push_back(sec);
            } else if (k == "cut" || k == "sync") {
                // cut MS POSITION: POSITION sounds exactly at MS ms of show time. The tempo
                // between neighbouring anchors bends so that both land on their times; sync does
                // the same without marking a picture cut.
                long long ms;
                Anchor a;
                if (L.tokens.size() != 3 || !parseInteger(L.tokens[1], &ms) || ms < 0 || ms > 40000000)
                    return fail(L.number, "expected: " + k + " MS BAR[:BEAT[:TICK]] (MS show time in ms)");
                if (!parsePosition(L.tokens[2], &a.tick, L.number, true)) return false;
                a.ms = int32_t(ms);
                a.frame = double(ms) * 44.1;
                a.line = L.number;
                a.cut = k == "cut";
                const Anchor& before = anchors_.back();
                if (a.tick == 0 && ms == 0) {
                    anchors_.front().cut |= a.cut;  // the song's start is already anchored
                    anchors_.front().line = a.line;
                    continue;
                }
                if (a.tick <= before.tick || a.frame <= before.frame)
                    return fail(L.number, k + " must come after the one before it in both music and time");
                double bpm = double(a.tick - before.tick) / double(resolution_) * 60.0 * 44100.0 / (a.frame - before.frame);
                if (bpm < tempo_ * 0.75 || bpm > tempo_ * 1.25)
                    return fail(L.number, k + " bends the tempo to " + std::to_string(int(std::lround(bpm))) +
                                              " bpm, more than a quarter away from the song's tempo");
                anchors_.push_back(a);
            } else if (k == "phrase") {
                Phrase p;
                if (L.tokens.size() < 2 || !isIdentifier(L.tokens[1])) return fail(L.number, "expected: phrase NAME [bars=N]");
                p.name = L.tokens[1];
                p.line = L.number;
                for (size_t t = 2; t < L.tokens.size(); ++t) {
                    long long bars;
                    if (L.tokens[t].rfind("bars=", 0) != 0 || !parseInteger(L.tokens[t].substr(5), &bars) || bars < 1)
                        return fail(L.number, "expected bars=N, got '" + L.tokens[t] + "'");
                    // parseInteger stops at 12 digits, so bars times a bar of at most 16 x 960
                    // ticks stays far inside 64 bits.
                    p.length = bars * meter_ * resolution_;
                }
                if (phrases_.count(p.name)) return fail(L.number, "phrase '" + p.name + "' is already declared");
                size_t j = i + 1;
                for (; j < lines_.size() && lines_[j].tokens[0] != "end"; ++j) p.lines.push_back(lines_[j]);
                if (j == lines_.size()) return fail(L.number, "phrase '" + p.name + "' has no end");
                phrases_[p.name] = p;
                i = j;
            } else if (k == "channel") {
                long long c;
                if (L.tokens.size() != 2 || !parseInteger(L.tokens[1], &c) || c < 0 || c > 15)
                    return fail(L.number, "expected: channel 0..15");
                size_t j = i + 1;
                std::vector<SourceLine> body;
                for (; j < lines_.size() && lines_[j].tokens[0] != "end"; ++j) body.push_back(lines_[j]);
                if (j == lines_.size()) return fail(L.number, "channel " + std::to_string(c) + " has no end");
                channelBodies_.push_back({int(c), body});
                i = j;
            } else if (k == "tempo" || k == "meter" || k == "resolution") {
                return fail(L.number, k + " belongs at the top, before any position");
            } else {
                return fail(L.number, "unknown statement '" + k + "'");
            }
        }
        if (lengthLine_ == 0) return fail(lines_.back().number, "the song needs length BAR[:BEAT[:TICK]]");
        return true;
    }

    // A phrase's length for repeats and its number of events, measured once by an expansion at
    // 1:1:0: neither depends on where, how loud or how transposed the phrase is played.
    bool measure(Phrase& p, int depth) {
        if (p.measured) return true;
        std::vector<Event> scratch;
        int64_t end = 0;
        if (!expand(p.lines, 0, 0, 0, 100, depth + 1, &scratch, &end)) return false;
        p.events = scratch.size();
        p.contentEnd = end;
        if (p.length == 0) {
            int64_t bar = int64_t(meter_) * resolution_;
            p.length = std::max<int64_t>((end + bar - 1) / bar, 1) * bar;
        }
        p.measured = true;
        return true;
    }

    bool add(std::vector<Event>* out, const Event& e) {
        if (out->size() >= kMaxEvents)
            return fail(e.line, "the song has more than " + std::to_string(kMaxEvents) + " events (a note counts twice)");
        out->push_back(e);
        return true;
    }

    bool checkInside(int64_t pos, int line) {
        if (pos >= length_) return fail(line, "event at or after the song's length (line " + std::to_string(lengthLine_) + ")");
        return true;
    }

    // Turns the lines of a channel or phrase into events at `base`, transposed. Every count and
    // position is checked against the song's length and event limit before anything repeats.
    bool expand(const std::vector<SourceLine>& body, int channel, int64_t base, int transpose, int velocity,
                int depth, std::vector<Event>* out, int64_t* end) {
        if (depth > 16) return fail(body.empty() ? 0 : body[0].number, "phrases nest deeper than 16 (a phrase plays itself?)");
        for (const SourceLine& L : body) {
            const std::vector<std::string>& t = L.tokens;
            if (t[0] == "velocity") {
                long long v;
                if (t.size() != 2 || !parseInteger(t[1], &v) || v < 1 || v > 127)
                    return fail(L.number, "velocity takes 1..127");
                velocity = int(v);
                continue;
            }
            if (t.size() < 2) return fail(L.number, "expected: POSITION EVENT");
            int64_t pos;
            if (!parsePosition(t[0], &pos, L.number, depth == 0)) return false;
            pos += base;
            const std::string& what = t[1];
            if (what == "play") {
                if (t.size() < 3 || !phrases_.count(t[2])) return fail(L.number, "play needs a declared phrase name");
                Phrase& p = phrases_[t[2]];
                long long times = 1, tr = 0;
                for (size_t k = 3; k < t.size(); ++k) {
                    if (t[k][0] == 'x' && parseInteger(t[k].substr(1), &times) && times >= 1) continue;
                    if ((t[k][0] == '+' || t[k][0] == '-') && parseInteger(t[k], &tr) && tr >= -127 && tr <= 127) continue;
                    return fail(L.number, "play takes xN (repeats) and +T or -T (semitones, at most 127), not '" + t[k] + "'");
                }
                if (!measure(p, depth)) return false;
                const int64_t len = p.length;
                // Every repeat must start inside the song: past its end nothing can be played.
                if (!checkInside(pos, L.number)) return false;
                if (times - 1 > (length_ - 1 - pos) / len)
                    return fail(L.number, "play " + p.name + " x" + std::to_string(times) + " runs past the song's length (line " +
                                              std::to_string(lengthLine_) + ")");
                if (p.events > (kMaxEvents - out->size()) / size_t(times))
                    return fail(L.number, "play " + p.name + " x" + std::to_string(times) + " makes the song more than " +
                                              std::to_string(kMaxEvents) + " events (a note counts twice)");
                for (long long r = 0; r < times && p.events > 0; ++r) {
                    if (!expand(p.lines, channel, pos + r * len, transpose + int(tr), velocity, depth + 1, out, end))
                        return false;
                }
                *end = std::max<int64_t>(*end, pos + int64_t(times) * len);
            } else if (what == "cc") {
                long long n, v;
                if (t.size() != 4 || !parseInteger(t[2], &n) || !parseInteger(t[3], &v))
                    return fail(L.number, "expected: POSITION cc CONTROLLER VALUE");
                if (!checkController(n, v, L.number)) return false;
                if (!checkInside(pos, L.number)) return false;
                if (!add(out, {channel, pos, Control, int(n), int(v), L.number, order_++})) return false;
                *end = std::max(*end, pos + 1);
            } else if (what == "ramp") {
                long long n, from, to;
                int64_t dur, step = std::max<int64_t>(1, resolution_ / 8);
                if (t.size() < 6 || t.size() > 7 || !parseInteger(t[2], &n) || !parseInteger(t[3], &from) ||
                    !parseInteger(t[4], &to))
                    return fail(L.number, "expected: POSITION ramp CONTROLLER FROM TO DURATION [STEP]");
                if (!checkController(n, from, L.number) || !checkController(n, to, L.number)) return false;
                if (!parseDuration(t[5], &dur, L.number)) return false;
                if (t.size() == 7 && !parseDuration(t[6], &step, L.number)) return false;
                const int64_t steps = dur / step;
                if (!checkInside(pos + steps * step, L.number)) return false;
                if (size_t(steps) >= kMaxEvents - out->size())
                    return fail(L.number, "the ramp makes the song more than " + std::to_string(kMaxEvents) + " events");
                for (int64_t d = 0; d <= dur; d += step) {
                    int v = int(std::llround(double(from) + double(to - from) * double(d) / double(dur)));
                    out->push_back({channel, pos + d, Control, int(n), v, L.number, order_++});
                }
                *end = std::max(*end, pos + dur + 1);
            } else {
                // NOTE[,NOTE...] DURATION [VELOCITY]
                if (t.size() < 3 || t.size() > 4) return fail(L.number, "expected: POSITION NOTE[,NOTE...] DURATION [VELOCITY]");
                int64_t dur;
                if (!parseDuration(t[2], &dur, L.number)) return false;
                long long vel = velocity;
                if (t.size() == 4 && (!parseInteger(t[3], &vel) || vel < 1 || vel > 127))
                    return fail(L.number, "velocity must be 1..127, not '" + t[3] + "'");
                if (!checkInside(pos, L.number)) return false;
                size_t s = 0;
                while (s <= what.size()) {
                    size_t e = what.find(',', s);
                    if (e == std::string::npos) e = what.size();
                    std::string name = what.substr(s, e - s);
                    int note;
                    if (!parseNoteName(name, &note)) return fail(L.number, "'" + name + "' is not a note (C4 = 60, or 0..127)");
                    note += transpose;
                    if (note < 0 || note > 127)
                        return fail(L.number, "note " + name + " transposed by " + std::to_string(transpose) + " leaves 0..127");
                    if (!add(out, {channel, pos, NoteOn, note, int(vel), L.number, order_++})) return false;
                    if (!add(out, {channel, pos + dur, NoteOff, note, 0, L.number, order_++})) return false;
                    s = e + 1;
                }
                *end = std::max(*end, pos + dur);
            }
        }
        return true;
    }

    bool checkController(long long n, long long v, int line) {
        if (n < 0 || n > 127) return fail(line, "controller must be 0..127");
        long long top = n == 0 ? 255 : 127;
        if (v < 0 || v > top) return fail(line, "controller " + std::to_string(n) + " takes values 0.." + std::to_string(top));
        return true;
    }

    // Frames of a stretch of musical ticks at the song's own tempo.
    double songFrames(int64_t musical) const {
        return double(musical) * 60.0 * 44100.0 / (double(tempo_) * resolution_);
    }

    // The tempo map: straight lines between the anchors (the start and every cut or sync), the
    // song's tempo after the last one.
    double framesAt(int64_t musical) const {
        size_t i = 0;
        while (i + 1 < anchors_.size() && anchors_[i + 1].tick <= musical) ++i;
        const Anchor& a = anchors_[i];
        if (i + 1 == anchors_.size())
            return a.frame + songFrames(musical - a.tick);
        const Anchor& b = anchors_[i + 1];
        return a.frame + (b.frame - a.frame) * double(musical - a.tick) / double(b.tick - a.tick);
    }

    // Musical ticks are below twice the song's length here, so the result fits.
    uint32_t engineTick(int64_t musical) const {
        double frames = framesAt(musical);
        return uint32_t(std::llround(std::floor(frames / kFramesPerTick + 0.5)));
    }

    bool build(SongResult* out) {
        std::vector<Event> events;
        for (auto& [channel, body] : channelBodies_) {
            int64_t end = 0;
            if (!expand(body, channel, 0, 0, 100, 0, &events, &end)) return false;
        }
        for (const SongSection& sec : sections_)
            if (sec.tick > length_) return fail(sec.line, "section '" + sec.name + "' starts after the song's length");
        // Cuts may bend the tempo: the length check at its line used the song's own tempo.
        double totalFrames = framesAt(length_);
        if (totalFrames > kMaxSongFrames) return fail(lengthLine_, "the song is longer than the frame counter allows");
        int32_t total = int32_t(std::llround(totalFrames));
        uint32_t endTick = engineTick(length_);

        struct Timed {
            uint32_t tick;
            Event e;
        };
        std::vector<Timed> timed;
        std::map<int, uint32_t> onTickByOrder;
        for (const Event& e : events) {
            uint32_t tick = engineTick(e.tick);
            if (e.type == NoteOff) {
                // A note lasts at least one tick, or its off (delivered first) would come before it.
                uint32_t on = onTickByOrder[e.order - 1];
                if (tick <= on) tick = on + 1;
                if (tick >= endTick) continue;  // the song ends first; nothing to release
            } else if (e.type == NoteOn) {
                onTickByOrder[e.order] = tick;
            }
            if (tick >= (1u << 24)) return fail(e.line, "event time beyond the 24-bit tick range");
            timed.push_back({tick, e});
        }
        std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            return a.e.order < b.e.order;
        });

        // An instrument queues 32 note-ons and 32 note-offs per tick; a channel's count bounds them.
        std::map<std::pair<int, uint32_t>, int> ons, offs;
        int gateState[16][16] = {};
        for (const Timed& t : timed) {
            const Event& e = t.e;
            bool on = e.type == NoteOn, off = e.type == NoteOff;
            if (e.type == Control && e.a >= 112) {
                int& s = gateState[e.channel][e.a - 112];
                off = s != 0;
                on = e.b != 0;
                s = e.b;
                if (off && ++offs[{e.channel, t.tick}] > kQueueCapacity)
                    return fail(e.line, "more than 32 note-offs on channel " + std::to_string(e.channel) + " in one tick");
                off = false;
            }
            if (on && ++ons[{e.channel, t.tick}] > kQueueCapacity)
                return fail(e.line, "more than 32 notes start on channel " + std::to_string(e.channel) + " in one tick");
            if (off && ++offs[{e.channel, t.tick}] > kQueueCapacity)
                return fail(e.line, "more than 32 note-offs on channel " + std::to_string(e.channel) + " in one tick");
        }

        // Blocks: per channel its controller blocks, then note-offs, then note-ons.
        std::vector<uint8_t> list;
        int blocks = 0, noteOns = 0;
        uint32_t lastTick = 0;
        for (int c = 0; c < 16; ++c) {
            std::vector<std::pair<uint32_t, std::vector<const Timed*>>> groups;  // header, events
            std::map<int, std::vector<const Timed*>> controls;
            std::vector<const Timed*> offList, onList;
            for (const Timed& t : timed) {
                if (t.e.channel != c) continue;
                if (t.e.type == Control) controls[t.e.a].push_back(&t);
                else if (t.e.type == NoteOff) offList.push_back(&t);
                else onList.push_back(&t);
            }
            for (auto& [n, v] : controls) groups.push_back({blockHeader(c, kEventController, n, 0), v});
            if (!offList.empty()) groups.push_back({blockHeader(c, kEventNoteOff, 0, 0), offList});
            if (!onList.empty()) groups.push_back({blockHeader(c, kEventNoteOn, 0, 0), onList});
            for (auto& [header, v] : groups) {
                if (v.size() > 0xFFFF) return fail(v[0]->e.line, "more than 65,535 events of one kind on channel " + std::to_string(c));
                uint32_t h = header | uint32_t(v.size());
                for (int b = 0; b < 4; ++b) list.push_back(uint8_t(h >> (8 * b)));
                bool noteOn = ((h >> 24) & 15) == kEventNoteOn;
                for (int plane = 0; plane < (noteOn ? 5 : 4); ++plane) {
                    for (const Timed* t : v) {
                        uint8_t byte;
                        if (plane < 3) byte = uint8_t(t->tick >> (8 * plane));
                        else if (plane == 3) byte = uint8_t(t->e.type == Control ? t->e.b : t->e.a);
                        else byte = uint8_t(t->e.b);
                        list.push_back(byte);
                    }
                }
                for (const Timed* t : v) lastTick = std::max(lastTick, t->tick);
                if (noteOn) noteOns += int(v.size());
                ++blocks;
            }
        }

        std::vector<uint8_t>& bytes = out->bytes;
        bytes.clear();
        auto put32 = [&](uint32_t v) {
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(v >> (8 * b)));
        };
        uint32_t tempoBits;
        std::memcpy(&tempoBits, &tempo_, 4);
        put32(tempoBits);
        put32(uint32_t(total));
        put32(uint32_t(kFramesPerTick));
        put32(uint32_t(list.size()));
        uint8_t previous = 0;
        for (uint8_t d : list) {
            bytes.push_back(uint8_t(d - previous));
            previous = d;
        }
        put32(kSongEndMarker);
        out->tempo = tempo_;
        out->totalFrames = total;
        out->bufferFrames = uint32_t((int64_t(total) + kFramesPerTick - 1) / kFramesPerTick * kFramesPerTick);
        out->noteOns = noteOns;
        out->blocks = blocks;
        out->lastEventTick = lastTick;
        out->sections = sections_;
        for (SongSection& sec : out->sections) sec.frame = std::llround(framesAt(sec.tick));
        out->anchors.clear();
        for (const Anchor& a : anchors_) {
            if (a.tick >= length_) return fail(a.line, "cut or sync at or after the song's length (line " + std::to_string(lengthLine_) + ")");
            out->anchors.push_back({a.ms, a.tick, std::llround(a.frame), a.line, a.cut});
        }
        out->resolution = resolution_;
        return true;
    }

    std::string file_;
    AssetError* error_;
    std::vector<SourceLine> lines_;
    float tempo_ = 120.0f;
    int meter_ = 4;
    int resolution_ = 96;
    int64_t length_ = 0;
    int lengthLine_ = 0;
    std::map<std::string, Phrase> phrases_;
    std::vector<SongSection> sections_;
    struct Anchor {
        int64_t tick = 0;    // musical ticks
        double frame = 0;    // show time in frames
        int32_t ms = 0;
        int line = 0;
        bool cut = false;
    };
    std::vector<Anchor> anchors_ = {Anchor{}};  // the song's start, then cuts and syncs in order
    std::vector<std::pair<int, std::vector<SourceLine>>> channelBodies_;
    int order_ = 0;
};

}  // namespace

bool compileSong(const std::string& text, const std::string& file, SongResult* out, AssetError* error) {
    Compiler c(file, error);
    return c.run(text, out);
}

std::string songSourceFile(const SongResult& result, const std::string& from) {
    return generatedArraySource("noctil-songc", from, "uint8_t songData[]", result.bytes, 16);
}

std::string songSizeHeader(const SongResult& result, const std::string& from) {
    std::string s = "// Generated by noctil-songc from " + from + ". Do not edit.\n#pragma once\n#include <cstdint>\n\n";
    s += "constexpr uint32_t kSongTotalFrames = " + std::to_string(result.totalFrames) + ";\n";
    s += "// Whole 64-frame render blocks, so the last block is written whole.\n";
    s += "constexpr uint32_t kSongBufferFrames = " + std::to_string(result.bufferFrames) + ";\n";
    return s;
}
