// noctil-songc INPUT.song OUTPUT.cpp OUTPUT.h: compiles the readable song into the coded song
// data and the header that sizes the song buffer.
#include <cstdio>

#include "tools/synth/song_compiler.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: noctil-songc INPUT.song OUTPUT.cpp OUTPUT.h\n");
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
