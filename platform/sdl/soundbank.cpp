// The sound bank on Linux: the file named by NOCTIL_SOUNDBANK, read like the system's DLS file
// (at most 10,485,759 bytes). Unset, unreadable or not a regular file: no bank, and the sample
// players are silent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

static const uint32_t kReadLimit = 0x9FFFFF;

uint8_t* platformReadSoundBank(uint32_t* size) {
    *size = 0;
    const char* path = std::getenv("NOCTIL_SOUNDBANK");
    if (!path || !*path) return nullptr;
    // A FIFO or a device would block the open or the read after the show window is up, where
    // nothing could end the wait: open without blocking and read regular files only.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(kReadLimit));
    size_t n = 0;
    while (bytes && n < kReadLimit) {
        const ssize_t got = read(fd, bytes + n, kReadLimit - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += size_t(got);
    }
    close(fd);
    if (n == 0) {
        std::free(bytes);
        return nullptr;
    }
    *size = uint32_t(n);
    return bytes;
}
