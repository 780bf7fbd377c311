// noctil-patchc INPUT.patch OUTPUT.cpp: compiles the readable patch into the patch words.
#include <cstdio>
#include <cstring>

#include "tools/synth/patch_compiler.h"

static const char kUsage[] =
    "usage: noctil-patchc INPUT.patch OUTPUT.cpp\n"
    "Compiles a patch written in the patch language (modules, voices, instruments, patterns and\n"
    "channels) into the C++ source of the synthesiser's patch words. A fault stops it with the\n"
    "file, the line and the cause, and exit code 1.\n"
    "  --help                usage\n"
    "  --version             the program's version\n";

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("noctil-patchc %s\n", NOCTIL_VERSION);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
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
