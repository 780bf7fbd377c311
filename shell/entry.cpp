// The show has no command line: everything it needs comes from the setup dialog. On Linux,
// options start the viewer instead (the native program keeps to the dialog).
#include "shell/main_sequence.h"
#include "shell/viewer.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    if (argc > 1) viewerEntry(argc, argv);
#else
    (void)argc;
    (void)argv;
#endif
    processEntry();
}
