// The sound bank on Linux: the file named by NOCTIL_SOUNDBANK, read like the system's DLS file
// (at most 10,485,759 bytes). Unset or unreadable: no bank, and the sample players are silent.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

static const uint32_t kReadLimit = 0x9FFFFF;

uint8_t* platformReadSoundBank(uint32_t* size) {
    *size = 0;
    const char* path = std::getenv("NOCTIL_SOUNDBANK");
    if (!path || !*path) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(kReadLimit));
    size_t n = bytes ? std::fread(bytes, 1, kReadLimit, f) : 0;
    std::fclose(f);
    if (n == 0) {
        std::free(bytes);
        return nullptr;
    }
    *size = uint32_t(n);
    return bytes;
}
