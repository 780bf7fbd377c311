/*
 * Answers the command-line cases that end a compiler early and reads its input, reporting a file
 * that cannot be read.
 */
#include "tools/synth/compiler_command.h"

#include <cstdio>
#include <cstring>

#include "tools/synth/asset_text.h"

int compilerCommandLine(int argc, char** argv, const char* program, const char* version,
                        const char* usage, int outputs) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("%s %s\n", program, version);
        return 0;
    }
    // The program name and INPUT make up the 2, so a compiler with two outputs expects argc = 4.
    if (argc != 2 + outputs) {
        std::fputs(usage, stderr);
        return 2;
    }
    return -1;
}

bool readCompilerInput(const char* path, std::string* text) {
    if (readFile(path, text)) return true;
    std::fprintf(stderr, "%s: cannot read the file\n", path);
    return false;
}
