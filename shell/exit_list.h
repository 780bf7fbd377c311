// The process run-time: exit list, process end and the abstract-call end.
#pragma once
#include <cstdint>

using ExitFunction = void (*)();

inline constexpr int kExitListSlots = 128;

struct ExitList {
    ExitFunction* slots;  // zero-filled heap block of kExitListSlots
    int32_t count;
};

ExitList* createExitList(ExitList* list);
// 0, or -1 when the table is full (the function is dropped).
int registerExitFunction(ExitList* list, ExitFunction f);
// First registered, first run.
void runExitFunctions(ExitList* list);

// The process's own list, created by the process entry.
ExitList* processExitList();
int registerAtExit(ExitFunction f);
// Runs the exit list, then ends the process with the code.
[[noreturn]] void exitWithCode(int code);
// Ends the process with -1 when an operation a base class leaves abstract is called.
[[noreturn]] void abstractCall();
