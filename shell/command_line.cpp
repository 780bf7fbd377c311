/*
 * Parses the options both programs share and produces their common texts. A caller passes each
 * option with the text after it to parseCommonOption, acts on the returned OptionMatch, and calls
 * finishCommonOptions once the loop is over. Number checks all go through parseWholeNumber, and
 * failures come back as return values, with the option parser also filling in a message.
 */
#include "shell/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/settings.h"

#ifndef NOCTIL_VERSION
#error "the build defines NOCTIL_VERSION from the project version"
#endif

namespace {

constexpr int kMaxSize = 16384;

// Splits at the first 'x' and checks both halves before writing either output. "1920x1080" gives
// 1920 and 1080; "1920x1080x2" fails because its second half, "1080x2", is not a whole number.
bool parseSize(const char* text, int* w, int* h) {
    if (!text) return false;
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string a(text, size_t(x - text));
    long lw, lh;
    if (!parseWholeNumber(a.c_str(), 1, kMaxSize, &lw) || !parseWholeNumber(x + 1, 1, kMaxSize, &lh))
        return false;
    *w = int(lw);
    *h = int(lh);
    return true;
}

}  // namespace

bool parseWholeNumber(const char* text, long lo, long hi, long* out) {
    if (!text || !*text) return false;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // For "12a" end stops at the 'a', and for "abc" it stays at the start; both leave *end
    // non-zero and are refused.
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool parseShowTime(const char* text, int32_t* out) {
    long v;
    if (!parseWholeNumber(text, 0, kShowLengthMs, &v)) return false;
    *out = int32_t(v);
    return true;
}

// A missing value is left out of the text: "--size: expected ..." instead of "--size 12: expected
// ...".
std::string badValueMessage(const std::string& option, const char* value, const char* what) {
    return option + (value ? std::string(" ") + value : std::string()) + ": " + what;
}

OptionMatch parseCommonOption(const std::string& opt, const char* value, CommonOptions* o,
                              std::string* error) {
    if (opt == "--help" || opt == "-h") return OptionMatch::Help;
    if (opt == "--version") return OptionMatch::Version;
    if (opt == "--size") {
        if (!parseSize(value, &o->width, &o->height)) {
            *error = badValueMessage(opt, value, "expected WxH, 1 to 16384 each");
            return OptionMatch::Error;
        }
        // Needed because an explicit 1280x720 cannot be told from the defaults by its numbers.
        o->haveSize = true;
        return OptionMatch::TookValue;
    }
    if (opt == "--window") {
        if (!parseSize(value, &o->windowWidth, &o->windowHeight)) {
            *error = badValueMessage(opt, value, "expected WxH, 1 to 16384 each");
            return OptionMatch::Error;
        }
        return OptionMatch::TookValue;
    }
    if (opt == "--quality") {
        // A null value becomes an empty string, since std::string must not be built from null; it
        // then matches no level and ends in the error branch.
        const std::string q = value ? value : "";
        if (q == "low") o->quality = 0;
        else if (q == "medium") o->quality = 1;
        else if (q == "high") o->quality = 2;
        else {
            *error = badValueMessage(opt, value, "expected low, medium or high");
            return OptionMatch::Error;
        }
        return OptionMatch::TookValue;
    }
    return OptionMatch::NotCommon;
}

void finishCommonOptions(CommonOptions* o) {
    // Zero can only mean that --window was not given, because parseSize accepts nothing below 1.
    if (o->windowWidth == 0) {
        o->windowWidth = o->width;
        o->windowHeight = o->height;
    }
}

// ownOptions is inserted as it is, so each of its lines needs its own newline.
std::string commandLineUsage(const char* program, const char* ownOptions) {
    return std::string("usage: ") + program + " [options]\n" +
           "  --size WxH            render size (default 1280x720)\n"
           "  --window WxH          window (presented) size (default: the render size)\n"
           "  --quality Q           low | medium | high (default high)\n" +
           ownOptions +
           "  --help                usage\n"
           "  --version             the program's version\n"
           "Show times are 0 to 235000 ms.\n";
}

const char* noctilVersion() { return NOCTIL_VERSION; }

void printVersion(const char* program) { std::printf("%s %s\n", program, noctilVersion()); }

int reportBadCommandLine(const char* program, const std::string& error, const std::string& usage) {
    std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), usage.c_str());
    return 2;
}
