// What noctil and noctil-render have in common on their command lines: --size, --window,
// --quality, --help, --version, the shared usage lines, the version text and the exit code 2
// for a bad command line. Each program parses its own options around parseCommonOption.
#pragma once
#include <cstdint>
#include <string>

enum class ParseResult : int32_t { Ok, Help, Version, Error };

struct CommonOptions {
    int width = 1280, height = 720;          // --size
    int windowWidth = 0, windowHeight = 0;   // --window (0: the render size)
    int quality = 2;                         // --quality: 0 low, 1 medium, 2 high
    bool haveSize = false;                   // --size given
};

enum class OptionMatch : int32_t {
    NotCommon,   // not one of the shared options: the program's own, or unknown
    TookValue,   // a shared option and its value (skip the value)
    Help,        // --help or -h
    Version,     // --version
    Error,       // a shared option with a bad or missing value; *error says which
};

// Looks at one option and the text after it (null at the end of the line).
OptionMatch parseCommonOption(const std::string& option, const char* value, CommonOptions* options,
                              std::string* error);

// After the loop: the window defaults to the render size.
void finishCommonOptions(CommonOptions* options);

// Whole decimal number in [lo, hi] with nothing else in the text.
bool parseWholeNumber(const char* text, long lo, long hi, long* out);
// A show time, 0 to 235000 ms.
bool parseShowTime(const char* text, int32_t* out);

// The text after "OPTION VALUE: " for a bad value, the same in both programs.
std::string badValueMessage(const std::string& option, const char* value, const char* what);

// "usage: PROGRAM [options]", the shared size and quality lines, the program's own lines,
// --help and --version, and the show's time range.
std::string commandLineUsage(const char* program, const char* ownOptions);

// The project's version, from the build.
const char* noctilVersion();

// Prints "PROGRAM VERSION" to standard output.
void printVersion(const char* program);

// Prints "PROGRAM: error" and the usage to standard error; returns the exit code 2.
int reportBadCommandLine(const char* program, const std::string& error, const std::string& usage);
