/*
 * Turns source text into numbered lines of tokens, and single tokens into numbers, notes or names.
 * splitSource keeps the line number beside the tokens, so an error found later can still point at
 * its line. The parse functions return false on bad input and write their result only on success,
 * which lets a caller try one form after another.
 */
#include "tools/synth/asset_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::vector<SourceLine> splitSource(const std::string& text) {
    std::vector<SourceLine> lines;
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++number;
        std::string line = text.substr(start, end - start);
        // A comment starts with # at the start of a word, so sharps (F#2) stay notes.
        for (size_t h = 0; h < line.size(); ++h) {
            if (line[h] == '#' && (h == 0 || std::isspace(static_cast<unsigned char>(line[h - 1])))) {
                line.resize(h);
                break;
            }
        }
        SourceLine out;
        out.number = number;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
            if (j > i) out.tokens.push_back(line.substr(i, j - i));
            i = j;
        }
        // Blank and comment-only lines are counted but left out, so a caller may read tokens[0] of
        // every line returned.
        if (!out.tokens.empty()) lines.push_back(out);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

std::string AssetError::text() const { return file + ":" + std::to_string(line) + ": " + cause; }

static bool parsePlain(const std::string& s, double* out) {
    if (s.empty()) return false;
    const char* begin = s.c_str();
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it, so an older error would otherwise
    // reject a good number.
    errno = 0;
    double v = std::strtod(begin, &end);
    if (end != begin + s.size() || errno != 0) return false;
    // strtod also takes inf, nan and hex: only plain decimal numbers are values here.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    *out = v;
    return true;
}

bool parseNumber(const std::string& s, double* out) {
    size_t slash = s.find('/');
    if (slash == std::string::npos) return parsePlain(s, out);
    double a, b;
    // A second slash stays in the right part and fails there, so 1/2/4 is refused, while 3/8 gives
    // 0.375.
    if (!parsePlain(s.substr(0, slash), &a) || !parsePlain(s.substr(slash + 1), &b) || b == 0.0) return false;
    // 1e300/1e-300 overflows: a value must stay finite.
    if (!std::isfinite(a / b)) return false;
    *out = a / b;
    return true;
}

bool parseInteger(const std::string& s, long long* out) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t j = i; j < s.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
    // Twelve characters, sign included, cannot overflow the conversion below.
    if (s.size() > 12) return false;
    *out = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

bool parseNoteName(const std::string& s, int* out) {
    long long n;
    if (parseInteger(s, &n)) {
        if (n < 0 || n > 127) return false;
        *out = int(n);
        return true;
    }
    if (s.size() < 2) return false;
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char letter = char(std::toupper(static_cast<unsigned char>(s[0])));
    if (letter < 'A' || letter > 'G') return false;
    int note = base[letter - 'A'];
    size_t i = 1;
    if (s[i] == '#') { ++note; ++i; }
    else if (s[i] == 'b') { --note; ++i; }
    long long octave;
    if (!parseInteger(s.substr(i), &octave) || octave < -1 || octave > 9) return false;
    // Octave -1 starts at note 0. Bb3 is 11 - 1 = 10, plus 12 * 4, which makes 58.
    int value = note + 12 * int(octave + 1);
    // The octave check is not enough: G9 is 127, but G#9 and Cb-1 fall outside.
    if (value < 0 || value > 127) return false;
    *out = value;
    return true;
}

// A digit cannot come first, so no number is taken for a name. Dots are allowed, as in VOICE.NODE.
bool isIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
    return true;
}

bool readFile(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    std::fclose(f);
    return true;
}

bool writeFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may be written only at fclose, so its result counts too. It stands first so
    // that the file is closed after a short write as well.
    return std::fclose(f) == 0 && ok;
}
