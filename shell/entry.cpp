// The show has no command line: everything it needs comes from the setup dialog.
#include "shell/main_sequence.h"

int main() { processEntry(); }
