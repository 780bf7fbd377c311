/*
 * Each table entry finishes before the next starts, so later ones can build on it.
 */
#include "shell/static_init.h"

void runStaticConstructors(const StaticConstructor* table, int count) {
    for (int i = 0; i < count; ++i)
        if (table[i]) table[i]();
}
