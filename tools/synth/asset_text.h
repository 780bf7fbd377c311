// Line and token reading shared by the patch and song compilers. Errors carry file and line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SourceLine {
    int number = 0;                   // 1-based
    std::vector<std::string> tokens;  // split at blanks; # at a word's start begins a comment
};

// Non-empty lines of `text`.
std::vector<SourceLine> splitSource(const std::string& text);

struct AssetError {
    std::string file;
    int line = 0;
    std::string cause;
    std::string text() const;  // "file:line: cause"
};

// Numbers: decimal, exponent, or a fraction a/b. False when `s` is not one of these.
bool parseNumber(const std::string& s, double* out);
bool parseInteger(const std::string& s, long long* out);
// Note names: C4 = 60, with # or b, octaves from -1; plain numbers 0..127 pass too.
bool parseNoteName(const std::string& s, int* out);
bool isIdentifier(const std::string& s);
bool readFile(const std::string& path, std::string* out);
bool writeFile(const std::string& path, const std::string& text);
