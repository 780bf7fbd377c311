// noctil-patchc INPUT.patch OUTPUT.cpp: compiles the readable patch into the patch words.
#include <cstdio>

#include "tools/synth/compiler_command.h"
#include "tools/synth/patch_compiler.h"

// Runs one patch through read, compile and write in that order, and each step that fails ends the
// program with exit code 1.
static const char kUsage[] =
    "usage: noctil-patchc INPUT.patch OUTPUT.cpp\n"
    "Compiles a patch written in the patch language (modules, voices, instruments, patterns and\n"
    "channels) into the C++ source of the synthesiser's patch words. A fault stops it with the\n"
    "file, the line and the cause, and exit code 1.\n"
    "  --help                usage\n"
    "  --version             the program's version\n";

int main(int argc, char** argv) {
    const int answered = compilerCommandLine(argc, argv, "noctil-patchc", NOCTIL_VERSION, kUsage, 1);
    // Zero or more is a finished run's exit code; only a negative value goes on to use argv[1] and
    // argv[2], which main does not check itself.
    if (answered >= 0) return answered;
    std::string text;
    if (!readCompilerInput(argv[1], &text)) return 1;
    PatchResult result;
    AssetError error;
    // Compiling finishes before the output path is touched, so a faulty patch leaves an earlier
    // output file as it was.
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
