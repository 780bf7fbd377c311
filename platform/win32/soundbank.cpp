// The system's General MIDI DLS bank: <system directory>\drivers\gm.dls, read in one ReadFile of
// at most 10,485,759 bytes. A missing file means no bank.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

static const DWORD kReadLimit = 0x9FFFFF;

uint8_t* platformReadSoundBank(uint32_t* size) {
    *size = 0;
    char path[1024 + 16];
    UINT length = GetSystemDirectoryA(path, 1024);
    if (length == 0 || length >= 1024) return nullptr;
    std::memcpy(path + length, "\\drivers\\gm.dls", 16);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(kReadLimit));
    DWORD read = 0;
    if (bytes) ReadFile(file, bytes, kReadLimit, &read, nullptr);
    CloseHandle(file);
    if (read == 0) {
        std::free(bytes);
        return nullptr;
    }
    *size = uint32_t(read);
    return bytes;
}
