// --video FILE: the range rendered on the deterministic clock through the show's own main
// sequence, each presented frame read back and piped raw to ffmpeg, then muxed with the span of
// the soundtrack that playback would give at those times.
//
// The soundtrack is rendered by a second noctil-render process (--wav) while the frames are
// drawn: the synthesiser keeps global state, and a separate process can neither race the show's
// own audio start nor be raced by it. Everything is written inside a hidden work directory next
// to FILE and renamed onto FILE only when complete, so an interrupted or failed capture leaves no
// file that looks finished.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/frame.h"
#include "shell/main_sequence.h"
#include "tools/render/headless.h"
#include "tools/render/modes.h"
#include "tools/render/options.h"
#include "tools/render/progress.h"
#include "tools/render/output_file.h"
#include "tools/render/video_plan.h"

extern char** environ;

namespace {

// ---- what an interrupt or a fatal error must undo -----------------------------------------------
// Plain arrays: the signal handler reads them.

constexpr int kMaxPath = 4096;
constexpr int kTempFiles = 4;

struct Owned {
    volatile pid_t children[2];     // ffmpeg, the soundtrack process
    char files[kTempFiles][kMaxPath];
    char dir[kMaxPath];
};
Owned gOwned;

enum { kFfmpeg = 0, kSoundtrack = 1 };

void killChildren() {
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = gOwned.children[i];
        if (pid > 0) {
            // The soundtrack process removes its unfinished WAV on SIGTERM (the work directory
            // could not be removed around it); ffmpeg may be blocked on the pipe this process
            // holds open, so it gets SIGKILL.
            kill(pid, i == kSoundtrack ? SIGTERM : SIGKILL);
            waitpid(pid, nullptr, 0);
            gOwned.children[i] = 0;
        }
    }
}

void removeWork() {
    for (int i = 0; i < kTempFiles; ++i)
        if (gOwned.files[i][0]) unlink(gOwned.files[i]);
    if (gOwned.dir[0]) rmdir(gOwned.dir);
}

void onSignal(int sig) {
    killChildren();
    removeWork();
    removeUnfinishedOutputs();
    static const char msg[] = "\nnoctil-render: interrupted; the video was not written\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    signal(sig, SIG_DFL);
    raise(sig);
}

// platformFatal calls the box and then ends the process without teardown.
void onFatal(const char*, const char*) {
    killChildren();
    removeWork();
    removeUnfinishedOutputs();
}

void guardProcess() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    // A dead ffmpeg shows as a failed write, not as the end of this process.
    signal(SIGPIPE, SIG_IGN);
    platformSetFatalBox(onFatal);
}

// After the capture: later modes of the same run have nothing of this one to undo.
void releaseProcess() {
    signal(SIGPIPE, SIG_DFL);
    guardRenderProcess();  // the run's own guard again
    std::memset(&gOwned, 0, sizeof gOwned);
}

// ---- processes ---------------------------------------------------------------------------------

// Full path of an executable found on PATH, or empty.
std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    for (;;) {
        const size_t colon = dirs.find(':', pos);
        std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return "";
        pos = colon + 1;
    }
}

// Starts exe with args as its argument vector (no shell); stdinFd becomes its standard input
// when not -1. The child gets its own process group so a Ctrl-C reaches only this process,
// which then ends the child itself. Returns 0 and sets errno on failure.
pid_t spawn(const std::string& exe, const std::vector<std::string>& args, int stdinFd) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP |
                                        POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return 0;
    }
    return pid;
}

// Holds off the interrupt while a child is started and recorded, or while the finished file is
// put in place: the handler then sees either nothing or all of it.
void holdSignals(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Starts a child into an owned slot; false with errno set on failure.
bool spawnOwned(int slot, const std::string& exe, const std::vector<std::string>& args, int stdinFd) {
    holdSignals(true);
    const pid_t pid = spawn(exe, args, stdinFd);
    const int error = errno;
    gOwned.children[slot] = pid;
    holdSignals(false);
    errno = error;
    return pid != 0;
}

// Waits for an owned child; its exit status, or -1 when it ended by a signal.
int waitChild(int slot) {
    const pid_t pid = gOwned.children[slot];
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    gOwned.children[slot] = 0;
    return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without reaping it, so waitChild still gets its status.
bool childRunning(int slot) {
    siginfo_t info{};
    return waitid(P_PID, id_t(gOwned.children[slot]), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

std::string statusText(int status) {
    return status < 0 ? "ended by a signal" : "exit status " + std::to_string(status);
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// ---- the soundtrack span -----------------------------------------------------------------------

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies song frames [start, start + count) of the --wav output into a raw float stereo file;
// frames past the song's end are silence.
bool writeSongSpan(const char* wavPath, int64_t start, int64_t count, const char* rawPath,
                   std::string* error) {
    FILE* in = std::fopen(wavPath, "rb");
    if (!in) {
        *error = std::string("cannot read the soundtrack: ") + std::strerror(errno);
        return false;
    }
    unsigned char riff[12];
    bool ok = std::fread(riff, 1, 12, in) == 12 && !std::memcmp(riff, "RIFF", 4) &&
              !std::memcmp(riff + 8, "WAVE", 4);
    bool formatOk = false;
    int64_t dataFrames = -1;
    while (ok) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, in) != 8) break;
        const uint32_t size = le32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4) && size >= 16) {
            unsigned char f[16];
            ok = std::fread(f, 1, 16, in) == 16 && fseeko(in, off_t(size - 16 + (size & 1)), SEEK_CUR) == 0;
            formatOk = f[0] == 3 && f[1] == 0 && f[2] == 2 && f[3] == 0 && le32(f + 4) == kSongRate &&
                       f[14] == 32 && f[15] == 0;
        } else if (!std::memcmp(chunk, "data", 4)) {
            dataFrames = size / 8;
            break;
        } else {
            ok = fseeko(in, off_t(size) + (size & 1), SEEK_CUR) == 0;
        }
    }
    if (!ok || !formatOk || dataFrames < 0) {
        std::fclose(in);
        *error = "the soundtrack file is not 32-bit float stereo WAV at 44100 Hz";
        return false;
    }
    const off_t dataStart = ftello(in);
    FILE* out = std::fopen(rawPath, "wb");
    if (!out) {
        std::fclose(in);
        *error = std::string("cannot write the soundtrack span: ") + std::strerror(errno);
        return false;
    }
    std::vector<float> block(size_t(4096) * 2);
    const int64_t available = start < dataFrames ? dataFrames - start : 0;
    if (available > 0) ok = fseeko(in, dataStart + off_t(start) * 8, SEEK_SET) == 0;
    for (int64_t done = 0; ok && done < count;) {
        const int64_t n = count - done < 4096 ? count - done : 4096;
        std::fill(block.begin(), block.end(), 0.0f);
        const int64_t fromSong = available - done > 0 ? (available - done < n ? available - done : n) : 0;
        if (fromSong > 0)
            ok = std::fread(block.data(), 8, size_t(fromSong), in) == size_t(fromSong);
        if (ok) ok = std::fwrite(block.data(), 8, size_t(n), out) == size_t(n);
        done += n;
    }
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) *error = "cannot copy the soundtrack span";
    return ok;
}

// ---- progress ----------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---- the frame loop ----------------------------------------------------------------------------

struct VideoRun {
    const RenderOptions* options = nullptr;
    const VideoPlan* plan = nullptr;
    std::vector<int32_t> times;
    int pipeFd = -1;
    size_t next = 0;
    bool started = false;
    bool failed = false;
    std::vector<uint8_t> rgba, rgb;
    Progress progress{"frame", ProgressUnit::Frames};
};

constexpr uint32_t kStart = 1000;

void videoSetup(LaunchSettings* s, void* u) {
    renderLaunchSettings(*static_cast<VideoRun*>(u)->options, s);
}

uint32_t videoClock(void* u) {
    auto* r = static_cast<VideoRun*>(u);
    if (!r->started) {
        r->started = true;
        r->progress.begin(int64_t(r->times.size()));
        return kStart;
    }
    return kStart + uint32_t(r->times[r->next]);
}

// The first frame is the frame of a sequence begun at its shot.
void videoBeforeRender(Show* show, int32_t t, void* u) {
    auto* r = static_cast<VideoRun*>(u);
    if (r->next == 0) requestFreshStart(show, t, r->options->fps);
}

bool videoPump(DisplayWindow* window, void* u) {
    auto* r = static_cast<VideoRun*>(u);
    platformPumpMessages(window);
    return !r->failed && r->next < r->times.size();
}

void videoBeforeSwap(DisplayWindow*, int32_t, void* u) {
    auto* r = static_cast<VideoRun*>(u);
    const int w = r->plan->width, h = r->plan->height;
    readWindowPixels(w, h, &r->rgba);
    // GL gives RGBA bottom row first; the pipe takes RGB top row first.
    r->rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = r->rgba.data() + size_t(h - 1 - y) * size_t(w) * 4;
        uint8_t* dst = r->rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            src += 4;
            dst += 3;
        }
    }
    if (!writeAll(r->pipeFd, r->rgb.data(), r->rgb.size())) {
        r->failed = true;
        return;
    }
    ++r->next;
    r->progress.step(int64_t(r->next));
}

void setOwnedFile(int i, const std::string& path) {
    std::snprintf(gOwned.files[i], kMaxPath, "%s", path.c_str());
}

int fail(const std::string& message) {
    std::fprintf(stderr, "noctil-render: %s\n", message.c_str());
    killChildren();
    removeWork();
    releaseProcess();
    return 1;
}

}  // namespace

int renderVideo(const RenderOptions& options) {
    const Clock::time_point begin = Clock::now();
    VideoPlan plan;
    std::string error;
    if (!planVideo(options, &plan, &error)) {
        return reportBadCommandLine("noctil-render", error, renderUsage());
    }

    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        std::fprintf(stderr,
                     "noctil-render: --video needs ffmpeg, which is not on PATH "
                     "(on Debian: apt-get install ffmpeg)\n");
        return 1;
    }

    // The work directory sits next to the output, so the final rename stays on one file system
    // and proves the output's directory writable before any rendering.
    const std::string& out = options.video;
    struct stat st;
    if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "noctil-render: cannot write %s: it is a directory\n", out.c_str());
        return 1;
    }
    const size_t slash = out.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    std::string work = (slash == std::string::npos ? std::string() : dir) + "." + base + ".noctil-XXXXXX";
    if (work.size() >= size_t(kMaxPath) - 32) {
        std::fprintf(stderr, "noctil-render: %s: file name too long\n", out.c_str());
        return 1;
    }
    std::vector<char> workBuf(work.begin(), work.end());
    workBuf.push_back(0);

    guardProcess();
    if (!mkdtemp(workBuf.data())) {
        std::fprintf(stderr, "noctil-render: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
        releaseProcess();
        return 1;
    }
    work = workBuf.data();
    std::snprintf(gOwned.dir, kMaxPath, "%s", work.c_str());
    const std::string songPath = work + "/song.wav";
    const std::string audioPath = work + "/sound.f32";
    const std::string picturePath = work + "/picture";
    const std::string partPath = work + "/video.part";
    setOwnedFile(0, songPath);
    setOwnedFile(1, audioPath);
    setOwnedFile(2, picturePath);
    setOwnedFile(3, partPath);

    if (!progressQuiet())
        std::fprintf(stderr, "noctil-render: capturing %d frames of %dx%d at %d fps (%d to %d ms) into %s\n",
                     plan.frames, plan.width, plan.height, plan.fps, int(options.from), int(options.to),
                     out.c_str());

    // The soundtrack renders in its own process while the frames are drawn.
    // This very program, even if its file was replaced since it started.
    // Only up to the end of the span: a short capture need not wait for the whole song.
    const int64_t spanEndMs = ((plan.audioStart + plan.audioFrames) * 1000 + 44099) / 44100 + 1;
    const std::string wavEnd = std::to_string(spanEndMs);
    if (!spawnOwned(kSoundtrack, "/proc/self/exe",
                    {"noctil-render", "--quiet", "--wav", songPath, "--wav-end", wavEnd}, -1))
        return fail(std::string("cannot start the soundtrack render: ") + std::strerror(errno));

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("no pipe: ") + std::strerror(errno));
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // fewer wake-ups per frame; the default works too
    const bool encoding = spawnOwned(kFfmpeg, ffmpeg, encodeArgs(plan, picturePath), fds[0]);
    const int spawnErrno = errno;
    close(fds[0]);
    if (!encoding) {
        close(fds[1]);
        return fail("cannot start " + ffmpeg + ": " + std::strerror(spawnErrno));
    }

    VideoRun run;
    run.options = &options;
    run.plan = &plan;
    run.times = frameTimes(options);
    run.pipeFd = fds[1];
    const ShellHooks hooks{videoSetup, videoClock, videoPump, videoBeforeSwap,
                           &run, false, videoBeforeRender};
    reportContentBuild();
    runMainSequence(&hooks);
    const double frameSeconds = run.next > 0 ? run.progress.elapsed() : 0.0;
    close(run.pipeFd);

    const int encodeStatus = waitChild(kFfmpeg);
    if (run.failed || encodeStatus != 0)
        return fail("ffmpeg failed while encoding the frames (" + statusText(encodeStatus) + ")");
    if (int(run.next) != plan.frames)
        return fail("the show ended after " + std::to_string(run.next) + " of " +
                    std::to_string(plan.frames) + " frames");

    if (childRunning(kSoundtrack) && !progressQuiet())
        std::fprintf(stderr, "noctil-render: waiting for the soundtrack\n");
    const int songStatus = waitChild(kSoundtrack);
    if (songStatus != 0) return fail("the soundtrack render failed (" + statusText(songStatus) + ")");
    if (!writeSongSpan(songPath.c_str(), plan.audioStart, plan.audioFrames, audioPath.c_str(), &error))
        return fail(error);
    unlink(songPath.c_str());

    if (!spawnOwned(kFfmpeg, ffmpeg, muxArgs(plan, picturePath, audioPath, partPath), -1))
        return fail("cannot start " + ffmpeg + ": " + std::strerror(errno));
    const int muxStatus = waitChild(kFfmpeg);
    if (muxStatus != 0)
        return fail("ffmpeg failed while adding the soundtrack (" + statusText(muxStatus) + ")");
    // A signal from here on finds the file complete and ends the process after this is done.
    holdSignals(true);
    if (rename(partPath.c_str(), out.c_str()) != 0) {
        const int renameErrno = errno;
        holdSignals(false);
        return fail("cannot write " + out + ": " + std::strerror(renameErrno));
    }
    removeWork();
    releaseProcess();
    holdSignals(false);

    if (!progressQuiet())
        std::fprintf(stderr,
                     "noctil-render: wrote %s: %d frames, %.3f s with sound; frames at %s, "
                     "%.1f s in all\n",
                     out.c_str(), plan.frames, double(plan.frames) / plan.fps,
                     frameRateText(frameSeconds > 0 ? plan.frames / frameSeconds : 0.0).c_str(),
                     secondsSince(begin));
    return 0;
}
