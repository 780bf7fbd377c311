// The command line the asset compilers (noctil-patchc, noctil-songc) share: INPUT and their
// output paths, or --help or --version alone.
#pragma once
#include <string>

// Returns -1 when the compiler is to run: argv holds INPUT and `outputs` output paths.
// Otherwise the exit code once it has answered: --help prints the usage (0), --version
// "PROGRAM VERSION" (0), any other count of arguments the usage on standard error (2).
int compilerCommandLine(int argc, char** argv, const char* program, const char* version,
                        const char* usage, int outputs);
// The input file's text; false after "PATH: cannot read the file" on standard error.
bool readCompilerInput(const char* path, std::string* text);
