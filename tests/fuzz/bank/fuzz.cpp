// The sound-bank scanner on any bytes: every "data" chunk found becomes a table no longer than
// the bytes that follow its tag.
#include <cstdint>
#include <cstdlib>

#include "synth/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x9FFFFF) return 0;  // the platform reads at most this much
    scanSampleBank(data, uint32_t(size));
    for (int k = 0; k < 512; ++k) {
        if (sampleBank.sampleLength[k] > size) std::abort();
        if (sampleBank.sampleLength[k] > 0 && !sampleBank.sampleData[k]) std::abort();
        if (sampleBank.sampleData[k]) freeAligned(sampleBank.sampleData[k]);
        sampleBank.sampleData[k] = nullptr;
        sampleBank.sampleLength[k] = 0;
    }
    return 0;
}
