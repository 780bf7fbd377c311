// noctil-songc INPUT.song OUTPUT.cpp OUTPUT.h: compiles the readable song into the coded song
// data and the header that sizes the song buffer.
#include <cstdio>
#include <cstring>

#include "tools/synth/song_compiler.h"

static const char kUsage[] =
    "usage: noctil-songc INPUT.song OUTPUT.cpp OUTPUT.h\n"
    "Compiles a song written in the song language (tempo, length, sections, phrases and the\n"
    "notes of each channel) into the C++ source of the coded song data and a header that sizes\n"
    "the song buffer. A fault stops it with the file, the line and the cause, and exit code 1.\n"
    "  --help                usage\n"
    "  --version             the program's version\n";

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("noctil-songc %s\n", NOCTIL_VERSION);
        return 0;
    }
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string text;
    if (!readFile(argv[1], &text)) {
        std::fprintf(stderr, "%s: cannot read the file\n", argv[1]);
        return 1;
    }
    SongResult result;
    AssetError error;
    if (!compileSong(text, argv[1], &result, &error)) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        return 1;
    }
    if (!writeFile(argv[2], songSourceFile(result, argv[1])) || !writeFile(argv[3], songSizeHeader(result, argv[1]))) {
        std::fprintf(stderr, "cannot write the outputs\n");
        return 1;
    }
    return 0;
}
