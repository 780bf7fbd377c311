#include "tools/render/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".NAME.part-XXXXXX" beside the output: hidden, plainly unfinished, and on the output's file
// system so the rename cannot fail for crossing one. A long name is shortened to stay a name.
std::string temporaryPattern(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 200) base.resize(200);
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return prefix + "." + base + ".part-XXXXXX";
}

int makeTemporary(const std::string& path, std::string* temp) {
    const std::string pattern = temporaryPattern(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) *temp = name.data();
    return fd;
}

// Temporaries being written, for removeUnfinishedOutputs. Plain arrays: it runs where nothing
// may allocate.
constexpr int kSlots = 8;
constexpr size_t kMaxPath = 4096;
char unfinished[kSlots][kMaxPath];

void remember(const std::string& temp) {
    for (char* slot : unfinished) {
        if (slot[0] == '\0' && temp.size() < kMaxPath) {
            std::memcpy(slot, temp.c_str(), temp.size() + 1);
            return;
        }
    }
}

void forget(const std::string& temp) {
    for (char* slot : unfinished)
        if (temp == slot) slot[0] = '\0';
}

std::string cannotWrite(const std::string& path, const std::string& why) {
    return "cannot write " + path + ": " + why;
}

}  // namespace

std::string outputProblem(const std::string& path) {
    if (path.empty()) return "cannot write an output without a name";
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return cannotWrite(path, "it is a directory");
    const std::string dir = directoryOf(path);
    if (stat(dir.c_str(), &st) != 0) return cannotWrite(path, "directory " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return cannotWrite(path, dir + " is not a directory");
    // A file made and removed again proves what permissions alone do not (a read-only file
    // system, root on a directory without write bits, no inodes left).
    std::string probe;
    const int fd = makeTemporary(path, &probe);
    if (fd < 0) return cannotWrite(path, std::strerror(errno));
    close(fd);
    unlink(probe.c_str());
    return std::string();
}

bool OutputFile::open(std::string* error) {
    discard();
    const int fd = makeTemporary(path_, &temp_);
    if (fd < 0) {
        *error = cannotWrite(path_, std::strerror(errno));
        return false;
    }
    remember(temp_);
    // mkstemp makes the file private; the output gets the mode any new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        *error = cannotWrite(path_, std::strerror(errno));
        close(fd);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::write(const void* data, size_t bytes, std::string* error) {
    if (!file_) {
        *error = cannotWrite(path_, "it was not opened");
        return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, bytes, file_) == bytes) return true;
    *error = cannotWrite(path_, errno ? std::strerror(errno) : "write error");
    discard();
    return false;
}

bool OutputFile::commit(std::string* error) {
    if (!file_) {
        *error = cannotWrite(path_, "it was not opened");
        return false;
    }
    errno = 0;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    int code = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        code = errno;
    }
    file_ = nullptr;
    if (ok && std::rename(temp_.c_str(), path_.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        *error = cannotWrite(path_, code ? std::strerror(code) : "write error");
        discard();
        return false;
    }
    forget(temp_);
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        forget(temp_);
        temp_.clear();
    }
}

void removeUnfinishedOutputs() {
    for (char* slot : unfinished)
        if (slot[0] != '\0') unlink(slot);
}
