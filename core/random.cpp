#include "core/random.h"

namespace {

struct PermutationTable {
    int32_t entries[256];
};

PermutationTable buildPermutationTable() {
    PermutationTable t;
    for (int32_t i = 0; i < 256; ++i) t.entries[i] = i;
    Rng rng = {0};
    // j < n every time, so the shuffle yields one cycle through all entries.
    for (int32_t n = 255; n >= 1; --n) {
        int32_t j = rngNextBelow(rng, n);
        int32_t swap = t.entries[j];
        t.entries[j] = t.entries[n];
        t.entries[n] = swap;
    }
    return t;
}

}  // namespace

const int32_t* permutationTable() {
    // A function-local static: its initialisation is guarded, so a first use from several
    // workers at once still builds the table exactly once.
    static const PermutationTable table = buildPermutationTable();
    return table.entries;
}
