// The sample bank: every "data" chunk of the system's DLS file becomes a table of doubled stereo
// pairs. The file is read as a flat byte stream; nothing else in it is interpreted.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "synth/synth.h"

SampleBank sampleBank;

void scanSampleBank(const uint8_t* bytes, uint32_t size) {
    uint32_t k = 0;
    for (uint32_t i = 0; i + 4 <= size && k < 512; ++i) {
        if (std::memcmp(bytes + i, "data", 4) != 0) continue;
        // The size field as far as it is present; missing bytes read as zero.
        uint8_t field[4] = {0, 0, 0, 0};
        uint32_t fieldBytes = size - (i + 4) < 4 ? size - (i + 4) : 4;
        std::memcpy(field, bytes + i + 4, fieldBytes);
        uint32_t declared = uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 |
                            uint32_t(field[3]) << 24;
        // Bound the chunk by the bytes actually present, so a hostile size field can neither
        // demand a huge table nor (in 32-bit builds) wrap the table size around.
        uint32_t present = size - (i + 4) > 4 ? size - (i + 8) : 0;
        uint32_t n = declared < present ? declared : present;
        Pair* table = static_cast<Pair*>(allocAligned(size_t(n) * sizeof(Pair)));
        sampleBank.sampleLength[k] = n;
        sampleBank.sampleData[k] = table;
        i += 8;
        for (uint32_t j = 0; j < n / 2; ++j) {
            int16_t s = int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8)));
            double v = s / 32768.0;
            table[2 * j] = pair(v);
            table[2 * j + 1] = pair(v);
            i += 2;
        }
        ++k;
        // The loop's own step then moves one byte past the chunk's last sample.
    }
}

void loadSampleBank() {
    uint32_t size = 0;
    uint8_t* bytes = platformReadSoundBank(&size);
    if (!bytes) return;
    if (size > 0) scanSampleBank(bytes, size);
    std::free(bytes);
}
