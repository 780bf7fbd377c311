// What noctil-render checks before the content build or the song render starts: every output
// it will write can be written, and the memory the requested size needs is there. Either fault
// found after minutes of rendering wastes those minutes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "texture/recipes.h"
#include "tools/render/modes.h"
#include "tools/render/options.h"
#include "tools/render/output_file.h"

namespace {

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::vector<std::string> outputPaths(const RenderOptions& o) {
    std::vector<std::string> paths;
    if (o.contentHash) return paths;
    if (o.mesh >= 0) {
        paths.push_back(expandPattern(o.out, o.mesh, o.mesh));
        return paths;
    }
    if (o.texture >= 0) {
        const int32_t outputs = recipeOutputs(o.texture);
        for (int32_t i = 0; i < outputs; ++i) paths.push_back(textureOutputPath(o.out, i, outputs));
        return paths;
    }
    if (!o.video.empty()) {
        paths.push_back(o.video);
    } else if (!o.at.empty() || o.haveRange) {
        const std::vector<int32_t> times = frameTimes(o);
        for (size_t i = 0; i < times.size(); ++i) paths.push_back(expandPattern(o.out, times[i], int(i)));
    }
    if (!o.wav.empty()) paths.push_back(o.wav);
    return paths;
}

// Bytes a run at these options needs at its peak, from the resident size of noctil-render
// measured at 320x180 to 5120x5120 (linear in the pixels, about 61 bytes a pixel when window and
// render size agree): the content at each quality, the render targets per render pixel (three
// colour and depth pairs, two colour passes, the half-size bloom, streak and light targets), the
// window's buffers and the read-back per window pixel. The mesh preview rasterises on the CPU
// at twice the size per axis.
uint64_t neededBytes(const RenderOptions& o) {
    constexpr uint64_t kMB = 1u << 20;
    const uint64_t renderPixels = uint64_t(o.width) * uint64_t(o.height);
    const uint64_t windowPixels = uint64_t(o.windowWidth) * uint64_t(o.windowHeight);
    if (o.mesh >= 0) return 300 * kMB + renderPixels * (4 * (4 + 12) + 4);
    if (o.video.empty() && o.at.empty() && !o.haveRange) return 0;  // no window: the size is unused
    static const uint64_t kContent[3] = {300 * kMB, 350 * kMB, 700 * kMB};
    return kContent[std::clamp(o.quality, 0, 2)] + renderPixels * 42 + windowPixels * 20;
}

struct MemoryLimit {
    uint64_t bytes;
    const char* what;  // a format for the amount
};

// The least of the memory free now (available plus free swap), the machine's physical memory
// and the process's own limits.
MemoryLimit memoryLimit() {
    MemoryLimit limit{UINT64_MAX, ""};
    auto lower = [&](uint64_t bytes, const char* what) {
        if (bytes < limit.bytes) limit = {bytes, what};
    };
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) lower(uint64_t(pages) * uint64_t(pageSize), "this machine has only %s");
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        uint64_t available = 0, swapFree = 0;
        bool haveAvailable = false;
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                available = kb * 1024;
                haveAvailable = true;
            } else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
                swapFree = kb * 1024;
            }
        }
        std::fclose(f);
        if (haveAvailable) lower(available + swapFree, "only %s is free on this machine");
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit r;
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            lower(uint64_t(r.rlim_cur), "the process may use only %s");
    }
    return limit;
}

std::string gigabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(1u << 30));
    return text;
}

void onFatal(const char*, const char*) { removeUnfinishedOutputs(); }

void onSignal(int sig) {
    removeUnfinishedOutputs();
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void guardRenderProcess() {
    platformSetFatalBox(onFatal);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int checkBeforeRendering(const RenderOptions& options) {
    // Each directory is tried once (a sequence may write thousands of frames into one).
    std::map<std::string, bool> tried;
    for (const std::string& path : outputPaths(options)) {
        std::string problem;
        struct stat st;
        if (tried.emplace(directoryOf(path), true).second) problem = outputProblem(path);
        else if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) problem = "cannot write " + path + ": it is a directory";
        if (!problem.empty()) {
            std::fprintf(stderr, "noctil-render: %s\n", problem.c_str());
            return 1;
        }
    }
    const uint64_t needed = neededBytes(options);
    const MemoryLimit limit = memoryLimit();
    if (needed > limit.bytes) {
        std::string size = "--size " + std::to_string(options.width) + "x" + std::to_string(options.height);
        if (options.windowWidth != options.width || options.windowHeight != options.height)
            size += " --window " + std::to_string(options.windowWidth) + "x" + std::to_string(options.windowHeight);
        char what[96];
        std::snprintf(what, sizeof what, limit.what, gigabytes(limit.bytes).c_str());
        std::fprintf(stderr, "noctil-render: %s needs about %s of memory, but %s: choose a smaller size\n",
                     size.c_str(), gigabytes(needed).c_str(), what);
        return 1;
    }
    return 0;
}

uint64_t peakMemoryOf(const RenderOptions& options) { return neededBytes(options); }
