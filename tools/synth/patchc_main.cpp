// noctil-patchc INPUT.patch OUTPUT.cpp: compiles the readable patch into the patch words.
#include <cstdio>

#include "tools/synth/patch_compiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: noctil-patchc INPUT.patch OUTPUT.cpp\n");
        return 2;
    }
    std::string text;
    if (!readFile(argv[1], &text)) {
        std::fprintf(stderr, "%s: cannot read the file\n", argv[1]);
        return 1;
    }
    PatchResult result;
    AssetError error;
    if (!compilePatch(text, argv[1], &result, &error)) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        return 1;
    }
    if (!writeFile(argv[2], patchSourceFile(result, argv[1]))) {
        std::fprintf(stderr, "%s: cannot write the file\n", argv[2]);
        return 1;
    }
    return 0;
}
