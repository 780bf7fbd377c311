/*
 * Keeps a fixed-size list of functions to run at exit, and ends the process after running it or,
 * for an abstract call, without running it.
 */
#include "shell/exit_list.h"

#include <cstdio>
#include <cstdlib>

#include "core/memory.h"

ExitList* createExitList(ExitList* list) {
    list->slots = static_cast<ExitFunction*>(heapAllocateZeroed(kExitListSlots, sizeof(ExitFunction)));
    list->count = 0;
    return list;
}

int registerExitFunction(ExitList* list, ExitFunction f) {
    if (list->count >= kExitListSlots) return -1;
    list->slots[list->count++] = f;
    return 0;
}

void runExitFunctions(ExitList* list) {
    // The count is read again on each pass, so a function registered by an exit function still
    // runs.
    for (int32_t i = 0; i < list->count; ++i) list->slots[i]();
}

static ExitList gExitList;

ExitList* processExitList() { return &gExitList; }

int registerAtExit(ExitFunction f) { return registerExitFunction(&gExitList, f); }

// Like the native process end: no C++ static destructors, no atexit handlers, only our list.
[[noreturn]] static void endProcess(int code) {
    // _Exit need not flush stdio buffers, so pending output is written first.
    std::fflush(nullptr);
    std::_Exit(code);
}

void exitWithCode(int code) {
    if (gExitList.slots) runExitFunctions(&gExitList);
    endProcess(code);
}

void abstractCall() { endProcess(-1); }
