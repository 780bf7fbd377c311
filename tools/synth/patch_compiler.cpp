/*
 * Compiles patch text into one flat array of 16-bit words that holds a graph of nodes, two pools
 * of constants and the patterns. The table in kindSpecs says which inputs and parameters a node
 * kind takes, and the parser follows it. Compiler then works in fixed stages: parse collects
 * declarations, layout gives every node its word offset, resolve binds names and fills the pools,
 * check applies the engine's limits, and emit writes the words. Each stage needs the results of
 * the ones before it, and the first error stops the run. patchSourceFile turns the finished words
 * into source text.
 */
#include "tools/synth/patch_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "synth/patch_format.h"

namespace {

// ---- the kinds the language knows ---------------------------------------------------------------

enum class ParamType : int32_t { Int, Enum, Flag, NoteLength, KeyRange, Pattern };
// Where a kind may stand: anywhere, only inside a voice block, or only there while its keytrack
// bit is set. readsVoice evaluates this and check rejects shared nodes that break it.
enum class VoiceUse : int32_t { Any, VoiceOnly, VoiceIfKeytrack };

struct EnumName {
    const char* name;
    int value;
};

// One packed field of a node's parameter. The oscillator's unison has shift 8 and 3 bits, so
// unison=5 is stored as 0x500. Fields of one kind must not overlap, since parseParam clears and
// sets just the bits of its own field. minV and maxV are enforced for Int fields alone; the other
// types have their own tests.
struct ParamSpec {
    const char* name;
    int shift, bits;  // field within the 32-bit parameter (word 0 low, word 1 high)
    ParamType type;
    int def, minV, maxV;
    std::vector<EnumName> names;
};

// def fills an input the source leaves out and is ignored when required is set. It is given in the
// stored scale, after any unit conversion.
struct InputSpec {
    const char* name;
    double def;
    bool required;
    bool constOnly;  // read, not evaluated: must be a constant
};

// The order of inputs is both the order of positional values in the source and the order of the
// input words in the emitted node. Variadic kinds leave the list empty and take their values in
// the order written.
struct KindSpec {
    const char* name;
    int kind;
    std::vector<InputSpec> inputs;
    bool variadic;
    std::vector<ParamSpec> params;
    VoiceUse voice;
};

InputSpec req(const char* n) { return {n, 0.0, true, false}; }
InputSpec opt(const char* n, double d) { return {n, d, false, false}; }
InputSpec constIn(const char* n, double d) { return {n, d, false, true}; }
ParamSpec flag(const char* n, int shift, int def = 0) { return {n, shift, 1, ParamType::Flag, def, 0, 1, {}}; }
ParamSpec intField(const char* n, int shift, int bits, int def, int lo, int hi) {
    return {n, shift, bits, ParamType::Int, def, lo, hi, {}};
}
// The upper limit follows from the width, 15 for 4 bits, but parseParam accepts listed names only,
// so gaps in the numbering cannot be reached from the source.
ParamSpec enumField(const char* n, int shift, int bits, int def, std::vector<EnumName> names) {
    return {n, shift, bits, ParamType::Enum, def, 0, (1 << bits) - 1, std::move(names)};
}

// Shared by lfo and oscillator, so a wave name stands for the same number in both; only their
// defaults differ, 0 for lfo and 1 for oscillator.
const std::vector<EnumName> kWaves = {{"sine", 0}, {"saw", 1}, {"pulse", 2}, {"triangle", 3},
                                      {"softpulse", 4}, {"doubletriangle", 5}, {"doublepulse", 6},
                                      {"sinehop", 7}, {"smoothrandom", 8}};

// Built on the first call and constant afterwards, which matters because nodes keep pointers to
// its entries. Some positions are repeated as numbers elsewhere: parseNode uses input 4 of
// wavetable, input 1 of dynamics and input 0 of instrument, readsVoice tests the keytrack bits,
// and resolve, check and checkArpeggio unpack the instrument's parameter. Moving an input or a
// shift here means changing those places too.
const std::vector<KindSpec>& kindSpecs() {
    static const std::vector<KindSpec> specs = {
        {"multiply", KindMultiply, {req("a"), opt("b", 1)}, false, {}, VoiceUse::Any},
        {"scale", KindMultiply15, {req("a"), opt("b", 1)}, false, {}, VoiceUse::Any},
        {"sum", KindSum, {}, true, {}, VoiceUse::Any},
        {"mix", KindSum21, {}, true, {}, VoiceUse::Any},
        {"instrument", KindInstrument, {opt("voice", 0), opt("transpose", 0), opt("keep", 0), opt("rate", 0.296875)},
         false,
         {{"keys", 0, 16, ParamType::KeyRange, 0x7F00, 0, 0xFFFF, {}},
          enumField("arp", 16, 4, 0, {{"none", 0}, {"up", 1}, {"down", 2}, {"chord", 3}}),
          intField("octaves", 20, 4, 1, 1, 15),
          {"pattern", 24, 5, ParamType::Pattern, 0, 0, 31, {}},
          enumField("poly", 29, 2, 2, {{"64", 0}, {"32", 1}, {"16", 2}, {"8", 3}}),
          flag("restart", 31)},
         VoiceUse::Any},
        {"voiceoutput", KindVoiceOutput, {req("signal"), opt("level", 1), req("gate")}, false, {}, VoiceUse::Any},
        {"envelope", KindEnvelope,
         {opt("attack", 0), opt("decay", 0.3), opt("sustain", 0.5), opt("release", 0.2), opt("gain", 1)}, false,
         {flag("exp", 6), flag("db", 7)}, VoiceUse::VoiceOnly},
        {"lfo", KindLfo, {opt("rate", 0.5), opt("phase", 0), opt("shape", 0.5), opt("gain", 1)}, false,
         {enumField("wave", 0, 8, 0, kWaves), flag("negative", 8), flag("bipolar", 9), flag("sync", 11)},
         VoiceUse::Any},
        {"oscillator", KindOscillator,
         {opt("freq", 0), opt("phase", 0), opt("shape", 0.5), opt("pitch", 0), opt("fine", 0), opt("gain", 1)}, false,
         {enumField("wave", 0, 8, 1, kWaves), intField("unison", 8, 3, 0, 0, 6), flag("keytrack", 11, 1),
          flag("random", 12)},
         VoiceUse::VoiceIfKeytrack},
        {"noise", KindNoise, {opt("colour", 0), opt("gain", 1)}, false, {}, VoiceUse::Any},
        {"biquad", KindBiquad, {req("signal"), opt("cutoff", 1), opt("resonance", -0.05), opt("gain", 0.75)}, false,
         {enumField("type", 0, 4, 0,
                    {{"lowpass", 0}, {"highpass", 1}, {"bandpass", 2}, {"bandpass0", 3}, {"notch", 4},
                     {"peak", 6}, {"lowshelf", 7}, {"highshelf", 8}}),
          flag("squared", 6), flag("keytrack", 7), intField("pairs", 8, 4, 0, 0, 6)},
         VoiceUse::VoiceIfKeytrack},
        {"pan", KindPan, {req("signal"), opt("position", 0.5)}, false, {}, VoiceUse::Any},
        {"add", KindAdd, {req("a"), opt("b", 0)}, false, {}, VoiceUse::Any},
        {"subtract", KindSubtract, {req("a"), opt("b", 0)}, false, {}, VoiceUse::Any},
        {"crossfade", KindCrossfade, {req("a"), req("b"), opt("mix", 0.5)}, false, {}, VoiceUse::Any},
        {"follower", KindEnvelopeFollower, {req("signal"), opt("attack", 0.1), opt("release", 0.5)}, false, {},
         VoiceUse::Any},
        {"activitygate", KindActivityGate, {req("source")}, false, {}, VoiceUse::Any},
        {"controller", KindController, {constIn("scale", 1)}, false,
         {intField("channel", 7, 4, 0, 0, 15), intField("cc", 0, 7, 0, 0, 127)}, VoiceUse::Any},
        {"shaper", KindShaper, {req("signal"), opt("amount", 0.5), opt("level", 0.75)}, false,
         {enumField("mode", 0, 16, 0, {{"soft", 0}, {"clip", 1}, {"sine", 4}})}, VoiceUse::Any},
        {"delay", KindDelay, {req("signal"), opt("time", 0)}, false,
         {enumField("mode", 0, 4, 0, {{"sync", 0}, {"short", 1}, {"frames", 2}, {"long", 3}})}, VoiceUse::Any},
        {"echo", KindEcho,
         {req("signal"), opt("time", 0.453125), opt("feedback", 0.5), opt("damping", 0.2), opt("wet", 0.5)}, false,
         {enumField("mode", 0, 4, 0, {{"sync", 0}, {"short", 1}, {"frames", 2}, {"long", 3}}), flag("pingpong", 7)},
         VoiceUse::Any},
        {"dcblocker", KindDcBlocker, {req("signal"), opt("pole", 0.995)}, false, {}, VoiceUse::Any},
        {"randomhold", KindRandomHold, {opt("scale", 1)}, false, {}, VoiceUse::Any},
        {"reverb", KindReverb,
         {req("signal"), opt("input", 0.5), opt("room", 0.5), opt("damping", 0.5), opt("wet", 0.3), opt("width", 1)},
         false, {}, VoiceUse::Any},
        {"equalizer", KindEqualizer,
         {req("signal"), opt("band1", 0.75), opt("band2", 0.75), opt("band3", 0.75), opt("band4", 0.75),
          opt("band5", 0.75), opt("band6", 0.75), opt("band7", 0.75), opt("band8", 0.75), opt("band9", 0.75),
          opt("band10", 0.75)},
         false, {}, VoiceUse::Any},
        {"dynamics", KindDynamics,
         {req("signal"), opt("sidechain", 0), opt("threshold", 0.75), opt("ratio", 0), opt("attack", 0.01),
          opt("release", 0.1)},
         false, {}, VoiceUse::Any},
        {"triggeredge", KindTriggerEdge, {req("source")}, false, {}, VoiceUse::Any},
        {"triggerseq", KindTriggerSequencer, {opt("clock", 0), opt("reset", 0), opt("rowreset", 0), opt("random", 0)},
         false, {{"rate", 8, 8, ParamType::NoteLength, 0, 0, 32, {}}}, VoiceUse::Any},
        {"oneshot", KindOneShotSampler,
         {req("sample"), opt("start", 0), opt("pitch", 0), opt("reverse", 0), opt("unused1", 0), opt("unused2", 0),
          opt("unused3", 0)},
         false, {}, VoiceUse::Any},
        {"negate", KindNegate, {req("a")}, false, {}, VoiceUse::Any},
        {"sample", KindSampleSelect, {}, false, {intField("index", 0, 16, 0, 0, 511)}, VoiceUse::Any},
        {"samplehold", KindSampleHold, {req("signal"), opt("rate", 0.5), opt("smoothing", 0)}, false,
         {flag("gate", 4), flag("squared", 6), flag("keytrack", 7)}, VoiceUse::VoiceIfKeytrack},
        {"wavetable", KindSampleWavetable,
         {req("sample"), opt("position", 0), opt("pitch", 0), opt("length", 0.25), opt("frames", 0.015625)}, false,
         {flag("fixed", 13)}, VoiceUse::Any},
        {"formant", KindFormantFilter, {req("signal"), opt("gain", 1)}, false, {intField("vowel", 0, 16, 0, 0, 0)},
         VoiceUse::Any},
        {"voiceincrement", KindVoiceIncrement, {constIn("scale", 1)}, false, {}, VoiceUse::VoiceOnly},
        {"voicekey", KindVoiceKey, {constIn("scale", 1)}, false, {}, VoiceUse::VoiceOnly},
        {"voicevelocity", KindVoiceVelocity, {constIn("scale", 1)}, false, {}, VoiceUse::VoiceOnly},
        {"voicetrigger", KindVoiceTrigger, {constIn("scale", 1)}, false, {}, VoiceUse::VoiceOnly},
        {"voicegate", KindVoiceGate, {constIn("scale", 1)}, false, {}, VoiceUse::VoiceOnly},
    };
    return specs;
}

// Returns null for an unknown name, which parseNode reports with the line.
const KindSpec* findKind(const std::string& name) {
    for (const KindSpec& k : kindSpecs())
        if (name == k.name) return &k;
    return nullptr;
}
// Serves sources that write a kind as its number. The first entry with that number wins, so two
// entries should not share one.
const KindSpec* findKindNumber(int kind) {
    for (const KindSpec& k : kindSpecs())
        if (k.kind == kind) return &k;
    return nullptr;
}

// ---- values -------------------------------------------------------------------------------------

struct Value {
    // None marks something the source did not write, which layout later replaces with a default.
    // Node uses name alone, Stereo uses a and b for the two sides, and Mono keeps the same number
    // in both.
    enum Type { None, Node, Mono, Stereo } type = None;
    std::string name;
    float a = 0, b = 0;
};

// The tolerance allows for table entries that round differently from a double: a fraction such as
// 1/3 still matches an equal entry. Returns -1 when nothing is close enough.
int noteLengthIndex(double beats) {
    for (int i = 0; i < 33; ++i)
        if (std::fabs(double(kNoteLen[i]) - beats) < 1e-6) return i;
    return -1;
}

// Constants are stored as 32-bit floats: a value beyond their range would become an infinity
// (and a unit's conversion can give NaN), which would run through the whole soundtrack.
bool finiteFloat(const std::string& token, double x, std::string* cause) {
    if (std::isfinite(x) && std::fabs(x) <= double(std::numeric_limits<float>::max())) return true;
    *cause = "'" + token + "' is outside the range of a 32-bit float";
    return false;
}

// A number with an optional unit; false with a cause when it is not one.
bool parseScalar(const std::string& token, double* out, std::string* cause) {
    static const char* units[] = {"lfohz", "note", "st", "ct", "db", "hz", "es", "ms"};
    for (const char* u : units) {
        size_t n = std::strlen(u);
        if (token.size() <= n || token.compare(token.size() - n, n, u) != 0) continue;
        double x;
        // A matching suffix is not enough; the rest must be a number, or the next unit is tried.
        // 2lfohz also ends in hz, but 2lfo is no number, so hz cannot claim it.
        if (!parseNumber(token.substr(0, token.size() - n), &x)) continue;
        std::string unit = u;
        // Each unit maps to the scale in which inputs are stored. 12st gives 0.09375, 0db gives
        // 0.75, -6db gives 0.703125, 22050hz gives 1 and 64ms gives 0.5. 1es gives the cube root
        // of 44099 / 418381.75, about 0.472; the fmax there keeps very small values at 0 instead
        // of going negative.
        if (unit == "st" || unit == "ct") *out = x / 128.0;
        else if (unit == "db") *out = 0.75 + x / 128.0;
        else if (unit == "hz") *out = 2.0 * x / 44100.0;
        else if (unit == "ms") *out = x / 128.0;
        else if (unit == "lfohz") *out = std::pow(x / 44.1, 0.2);
        else if (unit == "es") *out = std::cbrt(std::fmax(x * 44100.0 - 1.0, 0.0) / 418381.75);
        else {  // note: a tempo-synced length selector
            // The selector points at the middle of its step: index 3 becomes 3.5 / 32 = 0.109375.
            // Scaled by 32 again it lies half a step from either neighbour, so rounding to float
            // cannot move it to another entry.
            int index = noteLengthIndex(x);
            if (index < 0) {
                *cause = "'" + token + "' is not one of the note lengths";
                return false;
            }
            *out = (index + 0.5) / 32.0;
        }
        // Tested after the conversion, because a finite number can still turn into NaN: -1lfohz
        // takes a fractional power of a negative value.
        return finiteFloat(token, *out, cause);
    }
    if (parseNumber(token, out)) return finiteFloat(token, *out, cause);
    *cause = "'" + token + "' is not a number";
    return false;
}

// Tries the forms in a fixed order: a pair with a bar, then a node name, then a scalar. Names and
// numbers cannot be confused, as a name never starts with a digit, sign or dot. Whether a named
// node exists is left to resolve, so a node may be used before it is declared.
bool parseValue(const std::string& token, Value* v, std::string* cause) {
    size_t bar = token.find('|');
    if (bar != std::string::npos) {
        double a, b;
        // Both halves must be numbers, with units if wanted, as in -3db|0db. A node name in either
        // half is refused.
        if (!parseScalar(token.substr(0, bar), &a, cause) || !parseScalar(token.substr(bar + 1), &b, cause))
            return false;
        v->type = Value::Stereo;
        v->a = float(a);
        v->b = float(b);
        return true;
    }
    if (isIdentifier(token)) {
        v->type = Value::Node;
        v->name = token;
        return true;
    }
    double x;
    if (!parseScalar(token, &x, cause)) return false;
    v->type = Value::Mono;
    v->a = v->b = float(x);
    return true;
}

// ---- declarations -------------------------------------------------------------------------------

struct Node {
    // Nodes of a voice carry the full VOICE.NAME here, which keeps equal short names in different
    // voices apart.
    std::string name;
    int line = 0;
    // Null for the nodes that layout adds itself, so code that reads it for any node has to test
    // it first.
    const KindSpec* kindInfo = nullptr;
    int kind = 0;
    bool shared = true;
    int voice = -1;                 // template index, -1 for shared nodes
    std::vector<Value> inputs;
    // All parameter fields packed into 32 bits; emit splits them into a low and a high word as far
    // as the kind has room for them.
    uint32_t params = 0;
    std::vector<uint16_t> rowWords;  // trigger sequencer rows
    std::string patternName;         // instrument pattern, resolved later
    int patternLine = 0;
    // Offset of the node's first word in the output, set by layout. Input words of other nodes
    // refer to it.
    int word = -1;
};

// A template that instruments name. Its root is the last node of the block unless an output line
// picks another; rootName stays empty without such a line.
struct Voice {
    std::string name;
    int line = 0;
    int root = -1;  // node index
    std::string rootName;
    int rootLine = 0;
};

// words[0] holds the step where the loop starts, and the 32 steps follow from words[1].
struct Pattern {
    std::string name;
    int line = 0;
    uint16_t words[kPatternWords] = {};
};

// What one channel line says. signal and level keep type None when left out, and layout then uses
// the channel's own list and a level of 1. A channel without a line still gets its strip and an
// empty list.
struct Channel {
    bool declared = false;
    int line = 0;
    std::vector<std::string> instruments;
    Value signal, level;
};

// Serves one compilation: the names, nodes and constant pools grow during a run and are never
// cleared, so each text needs a new object. The AssetError passed in must outlive it.
class Compiler {
public:
    Compiler(const std::string& file, AssetError* error) : file_(file), error_(error) {}

    // Runs the stages and returns false at the first that fails. emit comes last and cannot fail,
    // so the result is untouched after an error.
    bool run(const std::string& text, PatchResult* out) {
        master_.type = Value::Mono;
        // The level used when the source has no master line; it is set before parsing so that such
        // a line can replace it.
        master_.a = master_.b = 0.40625f;
        if (!parse(text)) return false;
        if (!layout()) return false;
        if (!resolve()) return false;
        if (!check()) return false;
        emit(out);
        return true;
    }

private:
    // Always returns false, so a caller can record the error and leave in one statement.
    bool fail(int line, const std::string& cause) {
        error_->file = file_;
        error_->line = line;
        error_->cause = cause;
        return false;
    }

    // -- parsing --

    bool parse(const std::string& text) {
        std::vector<SourceLine> lines = splitSource(text);
        // Index of the open voice block, or -1 outside one. It is an index and not a pointer
        // because voices_ may move its elements as it grows.
        int currentVoice = -1;
        size_t i = 0;
        while (i < lines.size()) {
            const SourceLine& L = lines[i];
            const std::vector<std::string>& t = L.tokens;
            // Statement words are tested before the NAME = KIND form, so they cannot serve as node
            // names: a line starting with channel = is read as a channel statement and refused.
            if (t[0] == "master") {
                if (t.size() != 2) return fail(L.number, "master takes one value");
                std::string cause;
                if (!parseValue(t[1], &master_, &cause)) return fail(L.number, cause);
                masterLine_ = L.number;
                ++i;
            } else if (t[0] == "channel") {
                if (currentVoice >= 0) return fail(L.number, "channel inside a voice block");
                if (!parseChannel(L)) return false;
                ++i;
            } else if (t[0] == "voice") {
                if (currentVoice >= 0) return fail(L.number, "voice blocks do not nest");
                if (t.size() != 2 || !isIdentifier(t[1])) return fail(L.number, "expected: voice NAME");
                if (!claimName(t[1], L.number)) return false;
                Voice v;
                v.name = t[1];
                v.line = L.number;
                voices_.push_back(v);
                currentVoice = int(voices_.size()) - 1;
                ++i;
            } else if (t[0] == "output") {
                if (currentVoice < 0) return fail(L.number, "output outside a voice block");
                if (t.size() != 2) return fail(L.number, "expected: output NODE");
                // Only the qualified name is stored, since the node may come later in the block.
                // resolve looks it up once every node is known.
                voices_[currentVoice].rootName = voices_[currentVoice].name + "." + t[1];
                voices_[currentVoice].rootLine = L.number;
                ++i;
            } else if (t[0] == "end") {
                if (currentVoice < 0) return fail(L.number, "end without a voice or pattern block");
                // A voice needs a node or at least an output line to close. An output line without
                // its node gets through here and is caught in resolve.
                if (voices_[currentVoice].root < 0 && voices_[currentVoice].rootName.empty())
                    return fail(L.number, "voice '" + voices_[currentVoice].name + "' has no nodes");
                currentVoice = -1;
                ++i;
            } else if (t[0] == "pattern") {
                if (currentVoice >= 0) return fail(L.number, "pattern inside a voice block");
                // Moves i past the pattern's own end line, so the end branch above only ever meets
                // the end of a voice.
                if (!parsePattern(lines, &i)) return false;
            } else if (t.size() >= 2 && t[1] == "=") {
                if (!parseNode(L, currentVoice)) return false;
                ++i;
            } else {
                return fail(L.number, "unknown statement '" + t[0] + "'");
            }
        }
        // Reported at the line that opened the block, since the text ran out before any line could
        // be blamed.
        if (currentVoice >= 0) return fail(voices_[currentVoice].line, "voice '" + voices_[currentVoice].name + "' has no end");
        return true;
    }

    // Voices, patterns and nodes share one set of names, and the first line to use a name keeps
    // it. The reserved names are those layout gives to its own nodes; a declared node of the same
    // name would collide with them in index_.
    bool claimName(const std::string& name, int line) {
        static const std::set<std::string> reserved = [] {
            std::set<std::string> r = {"root", "mix"};
            for (int c = 0; c < kChannels; ++c) {
                r.insert("list" + std::to_string(c));
                r.insert("strip" + std::to_string(c));
            }
            return r;
        }();
        if (reserved.count(name)) return fail(line, "'" + name + "' is a reserved name");
        auto it = names_.find(name);
        if (it != names_.end())
            return fail(line, "'" + name + "' is already declared on line " + std::to_string(it->second));
        names_[name] = line;
        return true;
    }

    bool parseChannel(const SourceLine& L) {
        const std::vector<std::string>& t = L.tokens;
        long long c;
        // The range is tested before c is used as an index into channels_.
        if (t.size() < 2 || !parseInteger(t[1], &c) || c < 0 || c >= kChannels)
            return fail(L.number, "expected: channel 0..15 [instruments=A,B] [signal=NODE] [level=VALUE]");
        Channel& ch = channels_[c];
        if (ch.declared) return fail(L.number, "channel " + std::to_string(c) + " is already declared on line " + std::to_string(ch.line));
        ch.declared = true;
        ch.line = L.number;
        for (size_t k = 2; k < t.size(); ++k) {
            size_t eq = t[k].find('=');
            if (eq == std::string::npos) return fail(L.number, "expected FIELD=VALUE, got '" + t[k] + "'");
            std::string key = t[k].substr(0, eq), value = t[k].substr(eq + 1);
            std::string cause;
            if (key == "instruments") {
                size_t s = 0;
                // The <= lets a trailing comma produce one more, empty name, which is then
                // refused: "lead," yields "lead" and "". Without it the stray comma would pass
                // unnoticed.
                while (s <= value.size()) {
                    size_t e = value.find(',', s);
                    if (e == std::string::npos) e = value.size();
                    std::string name = value.substr(s, e - s);
                    if (!isIdentifier(name)) return fail(L.number, "'" + name + "' is not an instrument name");
                    ch.instruments.push_back(name);
                    s = e + 1;
                }
            } else if (key == "signal") {
                if (!parseValue(value, &ch.signal, &cause)) return fail(L.number, cause);
            } else if (key == "level") {
                if (!parseValue(value, &ch.level, &cause)) return fail(L.number, cause);
            } else {
                return fail(L.number, "channel has no field '" + key + "'");
            }
        }
        return true;
    }

    // Expects *index at the pattern line and leaves it one past the matching end. Steps may be
    // spread over any number of lines, as their tokens are joined into one list.
    bool parsePattern(const std::vector<SourceLine>& lines, size_t* index) {
        const SourceLine& head = lines[*index];
        const std::vector<std::string>& t = head.tokens;
        if (t.size() < 2 || !isIdentifier(t[1])) return fail(head.number, "expected: pattern NAME [loop=N]");
        if (!claimName(t[1], head.number)) return false;
        Pattern p;
        p.name = t[1];
        p.line = head.number;
        long long loop = 0;
        for (size_t k = 2; k < t.size(); ++k) {
            // rfind with position 0 can match only at the start, so this is a test for the prefix.
            if (t[k].rfind("loop=", 0) != 0 || !parseInteger(t[k].substr(5), &loop) || loop < 0 || loop > 31)
                return fail(head.number, "expected loop=0..31, got '" + t[k] + "'");
        }
        std::vector<uint16_t> steps;
        size_t i = *index + 1;
        for (; i < lines.size(); ++i) {
            const SourceLine& L = lines[i];
            if (L.tokens[0] == "end") break;
            for (const std::string& s : L.tokens) {
                uint16_t w = 0;
                if (!parseStep(s, &w, L.number)) return false;
                steps.push_back(w);
            }
        }
        if (i == lines.size()) return fail(head.number, "pattern '" + p.name + "' has no end");
        if (steps.empty()) return fail(head.number, "pattern '" + p.name + "' has no steps");
        if (steps.size() > 32) return fail(head.number, "pattern '" + p.name + "' has more than 32 steps");
        // Keeps the loop section at one step or more, so the span used as a divisor below is never
        // zero.
        if (size_t(loop) >= steps.size()) return fail(head.number, "loop start lies past the pattern's last step");
        // Written steps first; the rest of the 32 repeats the loop section.
        size_t n = steps.size(), span = n - size_t(loop);
        p.words[0] = uint16_t(loop);
        // With 5 steps and loop=2 the span is 3, so positions 5, 6, 7 and 8 take steps 2, 3, 4 and
        // 2 again. All 32 words are therefore real steps, and checkArpeggio can scan them without
        // knowing the written length.
        for (size_t s = 0; s < 32; ++s) p.words[1 + s] = s < n ? steps[s] : steps[size_t(loop) + (s - n) % span];
        patterns_.push_back(p);
        *index = i + 1;
        return true;
    }

    // Step: "-" rest, "~" hold, or VELOCITY[:GATE[:TRANSPOSE]].
    bool parseStep(const std::string& s, uint16_t* w, int line) {
        // A rest and a hold both have a zero velocity byte; they differ in the low bits, where 32
        // is a transposition of zero.
        if (s == "-") { *w = 0; return true; }
        if (s == "~") { *w = 32; return true; }
        // Parts left out keep these values: gate 1 and no transposition.
        long long v = 0, g = 1, tr = 0;
        size_t c1 = s.find(':');
        size_t c2 = c1 == std::string::npos ? std::string::npos : s.find(':', c1 + 1);
        bool ok = parseInteger(s.substr(0, c1), &v);
        if (ok && c1 != std::string::npos)
            ok = parseInteger(s.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), &g);
        if (ok && c2 != std::string::npos) ok = parseInteger(s.substr(c2 + 1), &tr);
        if (!ok) return fail(line, "step '" + s + "' is not -, ~ or VELOCITY[:GATE[:TRANSPOSE]]");
        // Velocity 0 is refused because a zero top byte marks a step without a new note.
        if (v < 1 || v > 255) return fail(line, "step velocity must be 1..255 in '" + s + "'");
        if (g < 0 || g > 3) return fail(line, "step gate must be 0..3 in '" + s + "'");
        if (tr < -32 || tr > 31) return fail(line, "step transposition must be -32..31 in '" + s + "'");
        *w = uint16_t((v << 8) | (g << 6) | (tr + 32));
        return true;
    }

    // Reads one NAME = KIND line. The parameter starts from the table's defaults, the arguments
    // fill inputs or overwrite fields, and inputs still missing get their defaults at the end.
    // Names in inputs and patterns are only stored here and looked up in resolve.
    bool parseNode(const SourceLine& L, int voice) {
        const std::vector<std::string>& t = L.tokens;
        if (!isIdentifier(t[0])) return fail(L.number, "'" + t[0] + "' is not a node name");
        if (t.size() < 3) return fail(L.number, "expected: NAME = KIND [INPUTS] [FIELD=VALUE] [+FLAG]");
        // Names inside a voice are local to it, so voices can reuse short names.
        std::string name = voice >= 0 ? voices_[voice].name + "." + t[0] : t[0];
        if (!claimName(name, L.number)) return false;
        Node n;
        n.name = name;
        n.line = L.number;
        long long number;
        if (parseInteger(t[2], &number)) {
            // The range is tested before the cast, since a large number could otherwise wrap into
            // a valid kind.
            n.kindInfo = number >= 0 && number < 128 ? findKindNumber(int(number)) : nullptr;
            if (!n.kindInfo) return fail(L.number, "module kind " + t[2] + " has no module");
        } else {
            n.kindInfo = findKind(t[2]);
            if (!n.kindInfo) return fail(L.number, "unknown module kind '" + t[2] + "'");
        }
        n.kind = n.kindInfo->kind;
        n.shared = voice < 0;
        n.voice = voice;
        const KindSpec& kindInfo = *n.kindInfo;
        // Fixed kinds get all their slots now, so named inputs can arrive in any order. Variadic
        // kinds start empty and grow with each value.
        if (!kindInfo.variadic) n.inputs.resize(kindInfo.inputs.size());
        std::vector<bool> given(kindInfo.inputs.size(), false), paramGiven(kindInfo.params.size(), false);
        // A plain oscillator starts at 0x801, wave 1 with keytrack on. An instrument starts at
        // 0x40107F00: keys 0..127, one octave and poly 2. The pattern field stays zero until
        // resolve knows the pattern's number.
        for (const ParamSpec& p : kindInfo.params)
            if (p.type != ParamType::Pattern) n.params |= uint32_t(p.def) << p.shift;
        std::vector<std::string> rows;
        double frameCount = -1, frameGap = 0;
        size_t positional = 0;
        for (size_t k = 3; k < t.size(); ++k) {
            const std::string& a = t[k];
            std::string cause;
            // The letter test tells a flag from a signed number such as +3st. A flag can only
            // switch its bit on; one that is on by default, such as keytrack, is cleared with
            // keytrack=0.
            if (a.size() > 1 && a[0] == '+' && std::isalpha(static_cast<unsigned char>(a[1]))) {
                int p = findParam(kindInfo, a.substr(1));
                if (p < 0 || kindInfo.params[p].type != ParamType::Flag)
                    return fail(L.number, kindInfo.name + std::string(" has no flag '") + a.substr(1) + "'");
                n.params |= 1u << kindInfo.params[p].shift;
                continue;
            }
            size_t eq = a.find('=');
            if (eq == std::string::npos) {
                Value v;
                if (!parseValue(a, &v, &cause)) return fail(L.number, cause);
                if (kindInfo.variadic) {
                    n.inputs.push_back(v);
                    continue;
                }
                while (positional < given.size() && given[positional]) ++positional;
                // Positional values skip slots already named: in "biquad signal=x 0.5" the 0.5
                // becomes the cutoff. An error follows when no slot is left.
                if (positional >= given.size())
                    return fail(L.number, std::string("too many inputs for ") + kindInfo.name);
                n.inputs[positional] = v;
                given[positional] = true;
                continue;
            }
            std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            if (kindInfo.kind == KindTriggerSequencer && key == "row") {
                rows.push_back(value);
                continue;
            }
            // count and gap are not inputs of their own. They are collected here and combined into
            // the frames input after the loop, since they may come in either order.
            if (kindInfo.kind == KindSampleWavetable && (key == "count" || key == "gap")) {
                double x;
                long long iv;
                if (!parseInteger(value, &iv) || iv < 0 || iv > 1024)
                    return fail(L.number, key + " must be a whole number 0..1024");
                x = double(iv);
                (key == "count" ? frameCount : frameGap) = x;
                continue;
            }
            int in = findInput(kindInfo, key);
            if (in >= 0) {
                Value v;
                if (!parseValue(value, &v, &cause)) return fail(L.number, cause);
                // length=256 is stored as 0.25. Only a plain number is scaled; a node or a pair is
                // taken as it stands.
                if (kindInfo.kind == KindSampleWavetable && key == "length" && v.type == Value::Mono) {
                    v.a = v.b = float(v.a / 1024.0);  // frame length in points
                }
                n.inputs[in] = v;
                given[in] = true;
                continue;
            }
            int p = findParam(kindInfo, key);
            if (p < 0) return fail(L.number, kindInfo.name + std::string(" has no field '") + key + "'");
            if (!parseParam(kindInfo.params[p], value, &n, L.number)) return false;
        }
        // frameCount stays -1 until count is written. count=64 with gap=32 gives the pair
        // 0.0625|0.03125 and replaces any frames value.
        if (kindInfo.kind == KindSampleWavetable && frameCount >= 0) {
            Value v;
            v.type = Value::Stereo;
            v.a = float(frameCount / 1024.0);
            v.b = float(frameGap / 1024.0);
            n.inputs[4] = v;
            given[4] = true;
        }
        if (kindInfo.kind == KindTriggerSequencer) {
            if (rows.empty()) return fail(L.number, "triggerseq needs at least one row=");
            if (rows.size() > 16) return fail(L.number, "triggerseq holds at most 16 rows");
            // Left rows fill bytes 0 to 15 and right rows bytes 16 to 31; unused rows stay zero. A
            // row without a bar plays the same steps on both sides.
            uint8_t bytes[32] = {};
            for (size_t r = 0; r < rows.size(); ++r) {
                size_t bar = rows[r].find('|');
                std::string left = rows[r].substr(0, bar), right = bar == std::string::npos ? left : rows[r].substr(bar + 1);
                int lb, rb;
                if (!rowBits(left, &lb) || !rowBits(right, &rb))
                    return fail(L.number, "row '" + rows[r] + "' must be 8 steps of x and . (optionally LEFT|RIGHT)");
                bytes[r] = uint8_t(lb);
                bytes[16 + r] = uint8_t(rb);
            }
            // The row count goes into the low byte, which no declared field uses; the rate in bits
            // 8 to 15 is kept.
            n.params = (n.params & ~0xFFu) | uint32_t(rows.size());
            // Packs two rows per word, the earlier one in the low byte, so words 0 to 7 hold the
            // left side and 8 to 15 the right.
            for (int w = 0; w < 16; ++w) n.rowWords.push_back(uint16_t(bytes[2 * w] | (bytes[2 * w + 1] << 8)));
        }
        // Has to come before the defaults below, which would put a constant 0 into the side-chain.
        // If the signal itself is missing, the copy does no harm, as the loop below then reports
        // the missing input.
        if (kindInfo.kind == KindDynamics && !given[1]) {
            n.inputs[1] = n.inputs[0];  // side-chain defaults to the signal itself
            given[1] = true;
        }
        // The table lists voice as optional with default 0, so this test is what makes it
        // mandatory. It also refuses a constant.
        if (kindInfo.kind == KindInstrument && n.inputs[0].type != Value::Node)
            return fail(L.number, "instrument needs voice=TEMPLATE");
        // Only the slots no argument filled are touched. Variadic kinds have no slots here, so
        // they can end up with no inputs at all.
        for (size_t k = 0; k < given.size(); ++k) {
            if (given[k]) continue;
            const InputSpec& in = kindInfo.inputs[k];
            if (in.required) return fail(L.number, kindInfo.name + std::string(" needs its input '") + in.name + "'");
            n.inputs[k].type = Value::Mono;
            n.inputs[k].a = n.inputs[k].b = float(in.def);
        }
        // Only variadic kinds can grow past the limit by being written longer.
        if (n.inputs.size() > size_t(kMaxInputs))
            return fail(L.number, "a node has at most 16 inputs, '" + n.name + "' has " + std::to_string(n.inputs.size()));
        for (size_t k = 0; k < n.inputs.size() && k < kindInfo.inputs.size(); ++k) {
            if (kindInfo.inputs[k].constOnly && n.inputs[k].type == Value::Node)
                return fail(L.number, std::string("input '") + kindInfo.inputs[k].name + "' of " + kindInfo.name +
                                          " is read without being evaluated, so it must be a constant");
        }
        nodes_.push_back(n);
        // Overwritten by each node of the block, so the last one declared becomes the root.
        if (voice >= 0) voices_[voice].root = int(nodes_.size()) - 1;
        return true;
    }

    // The leftmost character is bit 0, so "x...x..." gives 1 + 16 = 17. Anything but exactly eight
    // characters is refused.
    static bool rowBits(const std::string& s, int* bits) {
        if (s.size() != 8) return false;
        *bits = 0;
        for (int i = 0; i < 8; ++i) {
            if (s[i] == 'x' || s[i] == 'X') *bits |= 1 << i;
            else if (s[i] != '.') return false;
        }
        return true;
    }

    static int findInput(const KindSpec& kindInfo, const std::string& key) {
        for (size_t k = 0; k < kindInfo.inputs.size(); ++k)
            if (key == kindInfo.inputs[k].name) return int(k);
        return -1;
    }
    static int findParam(const KindSpec& kindInfo, const std::string& key) {
        for (size_t k = 0; k < kindInfo.params.size(); ++k)
            if (key == kindInfo.params[k].name) return int(k);
        return -1;
    }

    // Turns the text into a field value and replaces that field's bits, the default included. The
    // range tests come first, so the mask at the end never has to cut a valid value.
    bool parseParam(const ParamSpec& p, const std::string& value, Node* n, int line) {
        long long v = 0;
        // A shift by 32 is undefined in C++, so a full-width field gets its mask written out.
        uint32_t mask = (p.bits >= 32 ? 0xFFFFFFFFu : ((1u << p.bits) - 1)) << p.shift;
        switch (p.type) {
            case ParamType::Flag:
                if (!parseInteger(value, &v) || v < 0 || v > 1) return fail(line, std::string(p.name) + " is 0 or 1");
                break;
            case ParamType::Int:
                if (!parseInteger(value, &v) || v < p.minV || v > p.maxV)
                    return fail(line, std::string(p.name) + " must be " + std::to_string(p.minV) + ".." + std::to_string(p.maxV));
                break;
            case ParamType::Enum: {
                bool found = false;
                for (const EnumName& e : p.names)
                    if (value == e.name) { v = e.value; found = true; }
                if (!found) {
                    // The accepted names are listed in the message, in table order.
                    std::string list;
                    for (const EnumName& e : p.names) list += std::string(list.empty() ? "" : ", ") + e.name;
                    return fail(line, std::string(p.name) + " is one of " + list + ", not '" + value + "'");
                }
                break;
            }
            case ParamType::NoteLength: {
                double beats;
                if (value == "0" || value == "none") { v = 0; break; }
                // Index 0 stands for no rate, so a length must match entry 1 or later.
                if (!parseNumber(value, &beats) || (v = noteLengthIndex(beats)) < 1)
                    return fail(line, "'" + value + "' is not one of the note lengths (in beats, e.g. 1/16)");
                break;
            }
            case ParamType::KeyRange: {
                size_t dots = value.find("..");
                int lo, hi;
                if (dots == std::string::npos || !parseNoteName(value.substr(0, dots), &lo) ||
                    !parseNoteName(value.substr(dots + 2), &hi) || lo > hi)
                    return fail(line, "keys must be LOW..HIGH with notes 0..127 or names like C2, got '" + value + "'");
                // The low note sits in the low byte: C2..C4 becomes 36 | 60 << 8 = 0x3C24.
                v = lo | (hi << 8);
                break;
            }
            case ParamType::Pattern:
                // Returns without touching the parameter, because the pattern may be declared
                // further down. resolve writes its number.
                n->patternName = value;
                n->patternLine = line;
                return true;
        }
        n->params = (n->params & ~mask) | ((uint32_t(v) << p.shift) & mask);
        return true;
    }

    // -- layout: implicit nodes first, then the declared ones in file order --

    bool layout() {
        // Implicit nodes: root, 16 strips, 16 lists, the channel mix.
        std::vector<Node> implicitNodes;
        // Must stay first: check starts its walk from node 0, and layout therefore gives the root
        // word 0.
        Node root;
        root.name = "root";
        root.kind = KindMultiply;
        root.inputs = {nodeValue("mix"), master_};
        root.line = masterLine_;  // the root's only written part
        implicitNodes.push_back(root);
        for (int c = 0; c < kChannels; ++c) {
            Node strip;
            strip.name = "strip" + std::to_string(c);
            strip.kind = KindChannelStrip;
            strip.line = channels_[c].line;
            // A channel with its own signal bypasses its list here, which is still created. Its
            // instruments then take part in the graph only if something else leads to that list or
            // to them.
            Value signal = channels_[c].signal.type == Value::None ? nodeValue("list" + std::to_string(c)) : channels_[c].signal;
            Value level = channels_[c].level;
            if (level.type == Value::None) {
                level.type = Value::Mono;
                level.a = level.b = 1.0f;
            }
            strip.inputs = {signal, level};
            implicitNodes.push_back(strip);
        }
        for (int c = 0; c < kChannels; ++c) {
            Node list;
            list.name = "list" + std::to_string(c);
            list.kind = KindSum;
            list.line = channels_[c].line;
            // The names are taken as they are; resolve finds unknown ones and check refuses nodes
            // that are not instruments.
            for (const std::string& name : channels_[c].instruments) list.inputs.push_back(nodeValue(name));
            if (list.inputs.size() > size_t(kMaxInputs))
                return fail(list.line, "a channel holds at most 16 instruments");
            implicitNodes.push_back(list);
        }
        Node mix;
        mix.name = "mix";
        mix.kind = KindSum;
        for (int c = 0; c < kChannels; ++c) mix.inputs.push_back(nodeValue("strip" + std::to_string(c)));
        implicitNodes.push_back(mix);
        // The order is the root, the strips, the lists, then the mix, 34 nodes for 16 channels.
        // check depends on it to find the list of channel c at 1 + kChannels + c.
        implicitCount_ = int(implicitNodes.size());
        nodes_.insert(nodes_.begin(), implicitNodes.begin(), implicitNodes.end());
        // The insertion in front moved every declared node, so the roots recorded during parsing
        // move by the same amount. Indexes are stable from here on.
        for (Voice& v : voices_) v.root += implicitCount_;

        int word = 0;
        for (Node& n : nodes_) {
            n.word = word;
            // A node takes one header word, one word per input and its parameter words: three
            // inputs and one parameter word make 5. emit must write in exactly this shape, or
            // nodes would overlap.
            word += 1 + int(n.inputs.size()) + kindParamWords(n.kind);
            if (word > kGraphWords)
                return fail(n.line, "the graph overflows its " + std::to_string(kGraphWords) + " words at '" + n.name + "'");
        }
        graphWords_ = word;
        // Filled only now that no node will move any more.
        for (size_t i = 0; i < nodes_.size(); ++i) index_[nodes_[i].name] = int(i);
        return true;
    }

    static Value nodeValue(const std::string& name) {
        Value v;
        v.type = Value::Node;
        v.name = name;
        return v;
    }

    // -- resolve names and constants --

    bool resolve() {
        // Runs once all names are in index_. It turns names into nodes of the right scope, enters
        // each constant in a pool and writes pattern numbers into the instruments.
        for (Voice& v : voices_) {
            if (!v.rootName.empty()) {
                auto it = index_.find(v.rootName);
                // The voice is compared as well, because names may contain dots: a shared node
                // could be called lead.x without belonging to the voice lead. The pointer
                // difference is the index of v.
                if (it == index_.end() || nodes_[it->second].voice != int(&v - &voices_[0]))
                    return fail(v.rootLine, "output '" + v.rootName + "' is not a node of voice '" + v.name + "'");
                v.root = it->second;
            }
        }
        for (Node& n : nodes_) {
            if (n.voice >= 0) {
                std::string local = n.name.substr(voices_[n.voice].name.size() + 1);
                // Refusing this keeps short names unambiguous: inside a voice a name is either
                // local or shared, never both. It also stops a voice from having a local node
                // called root or mix.
                if (index_.count(local))
                    return fail(n.line, "'" + local + "' in voice '" + voices_[n.voice].name + "' hides the shared node of that name");
            }
            for (size_t k = 0; k < n.inputs.size(); ++k) {
                Value& v = n.inputs[k];
                if (v.type == Value::Node && n.voice >= 0 && !(n.kind == KindInstrument && k == 0)) {
                    // In voice lead, osc becomes lead.osc if that node exists; otherwise the name
                    // is left alone and looked up as a shared node.
                    std::string qualified = voices_[n.voice].name + "." + v.name;
                    if (index_.count(qualified)) v.name = qualified;
                }
                if (v.type == Value::Node) {
                    // The first input of an instrument names a template and not a node, so it is
                    // looked up among the voices and skips the node lookup.
                    if (n.kind == KindInstrument && k == 0) {
                        int voice = findVoice(v.name);
                        if (voice < 0) return fail(n.line, "'" + v.name + "' is not a voice template");
                        continue;
                    }
                    if (!index_.count(v.name)) {
                        // Exists only to give a clearer message when a template is used where a
                        // node belongs.
                        if (findVoice(v.name) >= 0)
                            return fail(n.line, "'" + v.name + "' is a voice template; only an instrument's voice= can name it");
                        return fail(n.line, "unknown node '" + v.name + "'");
                    }
                } else if (v.type == Value::Mono) {
                    // Enters the number in its pool now, so that running out of slots can be
                    // reported at this node's line.
                    if (!constantWord(v, n.line)) return false;
                } else if (v.type == Value::Stereo) {
                    if (!constantWord(v, n.line)) return false;
                }
            }
            if (n.kind == KindInstrument) {
                uint32_t arp = (n.params >> 16) & 15;
                if (!n.patternName.empty()) {
                    int p = -1;
                    for (size_t i = 0; i < patterns_.size(); ++i)
                        if (patterns_[i].name == n.patternName) p = int(i);
                    if (p < 0) return fail(n.patternLine, "unknown pattern '" + n.patternName + "'");
                    // The number is the pattern's position in patterns_, the order in which emit
                    // writes them.
                    n.params = (n.params & ~(0x1Fu << 24)) | (uint32_t(p) << 24);
                } else if (arp != 0) {
                    // Without this test the field would stay 0 and the instrument would use the
                    // first pattern in the source.
                    return fail(n.line, "an arpeggiating instrument needs pattern=NAME");
                }
            }
        }
        return true;
    }

    int findVoice(const std::string& name) const {
        for (size_t i = 0; i < voices_.size(); ++i)
            if (voices_[i].name == name) return int(i);
        return -1;
    }

    // Constants are compared by their bits and not as floats, so 0 and -0 get separate slots.
    // memcpy reads the bits without breaking the aliasing rules.
    static uint32_t floatBits(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }

    // Puts a constant into its pool unless the same bits are already there, so the limits count
    // distinct values and not uses. A slot number is the order of first use, and wordOf later
    // relies on every constant having one.
    bool constantWord(const Value& v, int line) {
        if (v.type == Value::Mono) {
            uint32_t bits = floatBits(v.a);
            if (monoIndex_.count(bits)) return true;
            if (int(mono_.size()) >= kMonoConstCount)
                return fail(line, "more than " + std::to_string(kMonoConstCount) + " distinct mono constants");
            monoIndex_[bits] = int(mono_.size());
            mono_.push_back(bits);
            return true;
        }
        // The first side takes the low 32 bits and the second the high ones; wordOf builds the
        // same key and emit takes it apart again.
        uint64_t key = uint64_t(floatBits(v.a)) | (uint64_t(floatBits(v.b)) << 32);
        if (stereoIndex_.count(key)) return true;
        if (int(stereo_.size()) >= kStereoConstCount)
            return fail(line, "more than " + std::to_string(kStereoConstCount) + " distinct stereo constants");
        stereoIndex_[key] = int(stereo_.size());
        stereo_.push_back(key);
        return true;
    }

    // Gives the word that stands for input k: an offset into the output array, for nodes and
    // constants alike. It needs layout and resolve to have run, since at() throws for a name or
    // constant they did not enter.
    int wordOf(const Node& owner, size_t k) const {
        const Value& v = owner.inputs[k];
        if (v.type == Value::Node) {
            // For the template input this is the offset of the voice's root node.
            if (owner.kind == KindInstrument && k == 0) return nodes_[voices_[findVoice(v.name)].root].word;
            return nodes_[index_.at(v.name)].word;
        }
        // A mono constant takes two words and a stereo one four, so the third mono constant starts
        // 4 words after the base.
        if (v.type == Value::Mono) return kMonoConstBase + 2 * monoIndex_.at(floatBits(v.a));
        uint64_t key = uint64_t(floatBits(v.a)) | (uint64_t(floatBits(v.b)) << 32);
        return kStereoConstBase + 4 * stereoIndex_.at(key);
    }

    // Null for constants and for an instrument's template. Leaving the template out keeps the
    // walks in check from crossing from shared nodes into a voice.
    const Node* inputNode(const Node& owner, size_t k) const {
        const Value& v = owner.inputs[k];
        if (v.type != Value::Node || (owner.kind == KindInstrument && k == 0)) return nullptr;
        return &nodes_[index_.at(v.name)];
    }

    // -- checks against the engine's limits and rules --

    bool readsVoice(const Node& n) const {
        if (n.kindInfo && n.kindInfo->voice == VoiceUse::VoiceOnly) return true;
        if (n.kindInfo && n.kindInfo->voice == VoiceUse::VoiceIfKeytrack) {
            // These are the keytrack flags from the table: bit 11 for the oscillator, bit 7 for
            // the two other kinds that have one.
            uint32_t bit = n.kind == KindOscillator ? 0x800 : 0x80;
            return (n.params & bit) != 0;
        }
        return false;
    }

    bool check() {
        // Collects the node indexes of all listed instruments, so the main loop can find those
        // that no channel names.
        std::set<int> inLists;
        for (int c = 0; c < kChannels; ++c) {
            // Skips the root and the strips in front of the lists.
            const Node& list = nodes_[1 + kChannels + c];
            for (size_t k = 0; k < list.inputs.size(); ++k) {
                const Node* inst = inputNode(list, k);
                if (!inst || inst->kind != KindInstrument)
                    return fail(channels_[c].line, "'" + list.inputs[k].name + "' in channel " + std::to_string(c) + " is not an instrument");
                inLists.insert(int(inst - &nodes_[0]));
            }
        }
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const Node& n = nodes_[i];
            if (n.shared && readsVoice(n))
                return fail(n.line, "'" + n.name + "' reads the playing voice; declare it inside a voice block");
            if (n.kind == KindInstrument) {
                if (!n.shared) return fail(n.line, "instrument '" + n.name + "' cannot be part of a voice");
                if (!inLists.count(int(i))) return fail(n.line, "instrument '" + n.name + "' is in no channel's instruments=");
                if (!checkArpeggio(n)) return false;
            }
            for (size_t k = 0; k < n.inputs.size(); ++k) {
                const Node* in = inputNode(n, k);
                if (!in) continue;
                // A shared node exists once while a voice's nodes belong to single notes, so there
                // is no one node it could read. The other direction is allowed and tested further
                // down.
                if (n.shared && !in->shared)
                    return fail(n.line, "shared node '" + n.name + "' reads '" + in->name + "' of voice '" + voices_[in->voice].name + "'");
                // Short names cannot lead to this, but a dotted one such as other.osc can.
                if (!n.shared && !in->shared && in->voice != n.voice)
                    return fail(n.line, "'" + n.name + "' reads '" + in->name + "' of another voice");
                // Only a sample node will do here; another node, even one that passes a sample on,
                // is refused.
                if ((n.kind == KindOneShotSampler || n.kind == KindSampleWavetable) && k == 0 && in->kind != KindSampleSelect)
                    return fail(n.line, "input 'sample' of '" + n.name + "' must be a sample node");
            }
        }
        // Shared nodes exist only when the shared build reaches them from the root.
        std::vector<bool> reached(nodes_.size(), false);
        std::function<void(int)> visit = [&](int i) {
            // Marking before going deeper ends the walk on a feedback loop. Voice nodes are not
            // entered, so what they read does not count as reached.
            if (reached[i] || !nodes_[i].shared) return;
            reached[i] = true;
            for (size_t k = 0; k < nodes_[i].inputs.size(); ++k)
                if (const Node* in = inputNode(nodes_[i], k)) visit(int(in - &nodes_[0]));
        };
        visit(0);
        for (const Node& n : nodes_) {
            if (n.shared) continue;
            for (size_t k = 0; k < n.inputs.size(); ++k) {
                const Node* in = inputNode(n, k);
                if (in && in->shared && !reached[in - &nodes_[0]])
                    return fail(n.line, "'" + n.name + "' reads shared node '" + in->name +
                                            "', which the root never reaches, so it would not exist (feed it to an "
                                            "instrument's keep= input)");
            }
        }
        // Worst case of blocks released in one render block: every voice alive at its start plus
        // 32 note-ons on each of its 4 control frames, each voice freeing its modules and states.
        uint64_t bound = 0;
        for (const Node& n : nodes_) {
            if (n.kind != KindInstrument) continue;
            const Voice& v = voices_[findVoice(n.inputs[0].name)];
            // Started afresh for each instrument, because two instruments with the same template
            // each have their own voices.
            std::set<int> seen;
            uint64_t blocks = 0;
            std::function<void(int)> count = [&](int i) {
                // Nodes used twice in a voice count once, and shared nodes not at all, as a voice
                // does not free them.
                if (seen.count(i) || nodes_[i].shared) return;
                seen.insert(i);
                blocks += 1 + (kindHasStateBlock(nodes_[i].kind) ? 1 : 0);
                for (size_t k = 0; k < nodes_[i].inputs.size(); ++k)
                    if (const Node* in = inputNode(nodes_[i], k)) count(int(in - &nodes_[0]));
            };
            count(v.root);
            // The poly field halves the limit per step: 0 gives 64 voices, the default 2 gives 16.
            uint64_t voicesMax = 64u >> ((n.params >> 29) & 3);
            // With 16 voices, a queue of 32 and 10 blocks per voice this adds (16 + 128) * 10 =
            // 1440.
            bound += (voicesMax + 4 * kQueueCapacity) * blocks;
        }
        deferredBound_ = bound;
        if (bound > uint64_t(kDeferredCapacity))
            return fail(1, "up to " + std::to_string(bound) + " modules could be freed in one render block (limit " +
                               std::to_string(kDeferredCapacity) + "); lower poly= or shrink the voices");
        return true;
    }

    // Finds the lowest and highest note an arpeggio can reach, from the key range, the octaves and
    // the pattern, and refuses the instrument if either leaves 0..127.
    bool checkArpeggio(const Node& n) {
        uint32_t P = n.params;
        int mode = (P >> 16) & 15;
        if (mode == 0) return true;
        int lo = P & 0xFF, hi = (P >> 8) & 0xFF;
        int octaves = (P >> 20) & 15;
        // The number is valid here, because resolve has already refused an arpeggio without a
        // pattern.
        const Pattern& p = patterns_[(P >> 24) & 31];
        // Start values outside the possible -32..31, so minT still at 99 shows that no step starts
        // a note.
        int minT = 99, maxT = -99;
        for (int s = 1; s <= 32; ++s) {
            uint16_t w = p.words[s];
            if ((w >> 8) == 0) continue;  // no new note
            // Takes off the 32 that parseStep added.
            int t = int(w & 0x3F) - 32;
            minT = std::min(minT, t);
            maxT = std::max(maxT, t);
        }
        if (minT == 99) return true;
        // Mode 3, chord, does not climb through octaves. With keys up to C5 (72), octaves=3 and a
        // highest transposition of 7, the top is 72 + 24 + 7 = 103; octaves=6 would give 139 and
        // fail.
        int top = hi + (mode == 3 ? 0 : (octaves - 1) * 12) + maxT;
        int bottom = lo + minT;
        if (bottom < 0 || top > 127)
            return fail(n.line, "arpeggio of '" + n.name + "' can reach note " + std::to_string(bottom < 0 ? bottom : top) +
                                    " (notes must stay 0..127: narrow keys=, octaves= or the pattern's transpositions)");
        return true;
    }

    // -- emit --

    void emit(PatchResult* out) {
        // The sections have fixed places, so the array always reaches to the patterns, however
        // small the graph is. Words that nothing fills stay zero.
        out->words.assign(size_t(kPatternBase + kPatternWords * int(patterns_.size())), 0);
        std::set<int> kinds;
        for (const Node& n : nodes_) {
            size_t w = size_t(n.word);
            // The header word carries the kind in its low bits, the number of inputs from bit 8
            // and the shared flag.
            out->words[w] = uint16_t((n.shared ? kSharedFlag : 0) | (n.inputs.size() << 8) | uint32_t(n.kind));
            kinds.insert(n.kind);
            for (size_t k = 0; k < n.inputs.size(); ++k) out->words[w + 1 + k] = uint16_t(wordOf(n, k));
            size_t p = w + 1 + n.inputs.size();
            int paramWords = kindParamWords(n.kind);
            // How many parameter words follow depends on the kind alone, the same count layout
            // reserved.
            if (paramWords >= 1) out->words[p] = uint16_t(n.params & 0xFFFF);
            if (paramWords == 2) out->words[p + 1] = uint16_t(n.params >> 16);
            // The rows follow the first parameter word, where a kind with two such words has its
            // high half. Only the trigger sequencer fills rowWords.
            for (size_t r = 0; r < n.rowWords.size(); ++r) out->words[p + 1 + r] = n.rowWords[r];
        }
        // Constants live in the pools and not in nodes_, so their kind has to be added by hand.
        kinds.insert(KindConstant);
        for (size_t j = 0; j < mono_.size(); ++j) {
            // The low half comes first, as with parameters; the stereo pool below does the same
            // for each side.
            out->words[size_t(kMonoConstBase) + 2 * j] = uint16_t(mono_[j] & 0xFFFF);
            out->words[size_t(kMonoConstBase) + 2 * j + 1] = uint16_t(mono_[j] >> 16);
        }
        for (size_t j = 0; j < stereo_.size(); ++j) {
            size_t w = size_t(kStereoConstBase) + 4 * j;
            uint32_t l = uint32_t(stereo_[j]), r = uint32_t(stereo_[j] >> 32);
            out->words[w] = uint16_t(l & 0xFFFF);
            out->words[w + 1] = uint16_t(l >> 16);
            out->words[w + 2] = uint16_t(r & 0xFFFF);
            out->words[w + 3] = uint16_t(r >> 16);
        }
        for (size_t p = 0; p < patterns_.size(); ++p)
            for (int k = 0; k < kPatternWords; ++k) out->words[size_t(kPatternBase) + kPatternWords * p + k] = patterns_[p].words[k];
        out->graphWords = graphWords_;
        out->monoConstants = int(mono_.size());
        out->stereoConstants = int(stereo_.size());
        out->patterns = int(patterns_.size());
        out->deferredBound = deferredBound_;
        // The set makes the list sorted and free of duplicates.
        out->kindsUsed.assign(kinds.begin(), kinds.end());
        // Includes the nodes made by layout, and voice nodes under their full names.
        for (const Node& n : nodes_) out->nodeWords[n.name] = n.word;
    }

    std::string file_;
    AssetError* error_;
    Value master_;
    // Stays 0 without a master line, so the root then has no source line.
    int masterLine_ = 0;
    Channel channels_[kChannels];
    // In file order after parsing; layout then puts its own nodes in front.
    std::vector<Node> nodes_;
    std::vector<Voice> voices_;
    std::vector<Pattern> patterns_;
    // Maps each claimed name to its line, used for duplicates during parsing only. index_ below
    // maps node names to positions and is filled by layout.
    std::map<std::string, int> names_;
    std::map<std::string, int> index_;
    // Each map gives the slot of a constant in the vector of the same width below. constantWord
    // extends both together, and they must stay in step.
    std::map<uint32_t, int> monoIndex_;
    std::map<uint64_t, int> stereoIndex_;
    std::vector<uint32_t> mono_;
    std::vector<uint64_t> stereo_;
    int implicitCount_ = 0;
    int graphWords_ = 0;
    uint64_t deferredBound_ = 0;
};

}  // namespace

// Makes a new Compiler for each call, so nothing carries over between texts. On false, error is
// filled and out is unchanged.
bool compilePatch(const std::string& text, const std::string& file, PatchResult* out, AssetError* error) {
    Compiler c(file, error);
    return c.run(text, out);
}

// The word count is taken from the same vector as the array, so the two cannot disagree.
std::string patchSourceFile(const PatchResult& result, const std::string& from) {
    return generatedArraySource("noctil-patchc", from, "const uint16_t patchWords[]", result.words, 12) +
           "const uint32_t patchWordCount = " + std::to_string(result.words.size()) + ";\n";
}
