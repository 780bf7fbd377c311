// noctil-songc INPUT.song OUTPUT.cpp OUTPUT.h: compiles the readable song into the coded song
// data and the header that sizes the song buffer.
#include <cstdio>

#include "tools/synth/compiler_command.h"
#include "tools/synth/song_compiler.h"

static const char kUsage[] =
    "usage: noctil-songc INPUT.song OUTPUT.cpp OUTPUT.h\n"
    "Compiles a song written in the song language (tempo, length, sections, phrases and the\n"
    "notes of each channel) into the C++ source of the coded song data and a header that sizes\n"
    "the song buffer. A fault stops it with the file, the line and the cause, and exit code 1.\n"
    "  --help                usage\n"
    "  --version             the program's version\n";

// Nothing is written until the whole song has compiled, so a fault in the source leaves earlier
// outputs as they were.
int main(int argc, char** argv) {
    const int answered = compilerCommandLine(argc, argv, "noctil-songc", NOCTIL_VERSION, kUsage, 2);
    // Zero or more is a finished run's exit code, 0 included; only a negative value goes on to
    // compile.
    if (answered >= 0) return answered;
    std::string text;
    if (!readCompilerInput(argv[1], &text)) return 1;
    SongResult result;
    AssetError error;
    if (!compileSong(text, argv[1], &result, &error)) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        return 1;
    }
    // Both outputs come from the same result, so the data and the buffer size agree. If the first
    // write fails the header isn't attempted; if the second fails, the new OUTPUT.cpp stays beside
    // an outdated or absent header.
    if (!writeFile(argv[2], songSourceFile(result, argv[1])) || !writeFile(argv[3], songSizeHeader(result, argv[1]))) {
        std::fprintf(stderr, "cannot write the outputs\n");
        return 1;
    }
    return 0;
}
