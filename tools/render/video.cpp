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
#include <limits.h>
#include <poll.h>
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

#include "core/math.h"
#include "core/task_pool.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "shell/main_sequence.h"
#include "tools/render/headless.h"
#include "tools/render/modes.h"
#include "tools/render/options.h"
#include "tools/render/progress.h"
#include "tools/render/output_file.h"
#include "tools/render/range_start.h"
#include "tools/render/video_plan.h"

extern char** environ;

namespace {

// ---- what an interrupt or a fatal error must undo -----------------------------------------------
// Plain arrays: the signal handler reads them.

constexpr int kMaxPath = 4096;
constexpr int kFirstSegmentFile = 5;  // song, sound, picture, part, the segment list
constexpr int kTempFiles = kFirstSegmentFile + kMaxSegments;

struct Owned {
    volatile pid_t children[2 + kMaxSegments];  // ffmpeg, the soundtrack process, segments
    char files[kTempFiles][kMaxPath];
    char dir[kMaxPath];
};
Owned gOwned;

enum { kFfmpeg = 0, kSoundtrack = 1, kFirstSegment = 2 };
constexpr int kChildSlots = 2 + kMaxSegments;

void killChildren() {
    // Segment captures are asked to stop, so they remove their own work first.
    for (int i = kFirstSegment; i < kChildSlots; ++i)
        if (gOwned.children[i] > 0) kill(gOwned.children[i], SIGTERM);
    for (int i = 0; i < kChildSlots; ++i) {
        const pid_t pid = gOwned.children[i];
        if (pid > 0) {
            // The soundtrack process removes its unfinished WAV on SIGTERM (the work directory
            // could not be removed around it); ffmpeg may be blocked on the pipe this process
            // holds open, so it gets SIGKILL.
            if (i == kFfmpeg) kill(pid, SIGKILL);
            if (i == kSoundtrack) kill(pid, SIGTERM);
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
// Optional extras: the child's standard output, a descriptor it gets as kChildProgressFd, and
// variables added to its environment.
struct SpawnExtras {
    int stdoutFd = -1;
    int progressFd = -1;
    std::vector<std::string> environment;
};
constexpr int kChildProgressFd = 3;
constexpr char kSegmentVariable[] = "NOCTIL_RENDER_SEGMENT_FD";

pid_t spawn(const std::string& exe, const std::vector<std::string>& args, int stdinFd,
            const SpawnExtras& extras = SpawnExtras()) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& e : extras.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    if (extras.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, extras.stdoutFd, 1);
    if (extras.progressFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extras.progressFd, kChildProgressFd);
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
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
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
bool spawnOwned(int slot, const std::string& exe, const std::vector<std::string>& args, int stdinFd,
                const SpawnExtras& extras = SpawnExtras()) {
    holdSignals(true);
    const pid_t pid = spawn(exe, args, stdinFd, extras);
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
    int progressFd = -1;  // a segment of a larger capture: also a byte per frame here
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

// The first frame continues the capture's sequence: begun at its shot, or at --sequence-from.
void videoBeforeRender(Show* show, int32_t t, void* u) {
    auto* r = static_cast<VideoRun*>(u);
    if (r->next == 0) startRangeSequence(show, *r->options, t);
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
    if (r->progressFd >= 0) {
        const uint8_t one = 1;
        if (!writeAll(r->progressFd, &one, 1)) r->progressFd = -1;  // the capture goes on
    }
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

// Renames the finished file onto out and removes the work; a signal from here on finds the file
// complete and ends the process after this is done.
int putInPlace(const std::string& finished, const std::string& out) {
    holdSignals(true);
    if (rename(finished.c_str(), out.c_str()) != 0) {
        const int renameErrno = errno;
        holdSignals(false);
        return fail("cannot write " + out + ": " + std::strerror(renameErrno));
    }
    removeWork();
    releaseProcess();
    holdSignals(false);
    return 0;
}

}  // namespace

namespace {

// ---- the work directory and the soundtrack ------------------------------------------------------

struct Work {
    std::string dir, song, audio, picture, part, list;
};

// The work directory sits next to the output, so the final rename stays on one file system and
// proves the output's directory writable before any rendering. Prints why and returns false
// when it cannot be made; on success the process is guarded (interrupts undo the work).
bool makeWork(const std::string& out, Work* w) {
    struct stat st;
    if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "noctil-render: cannot write %s: it is a directory\n", out.c_str());
        return false;
    }
    const size_t slash = out.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    std::string work = (slash == std::string::npos ? std::string() : dir) + "." + base + ".noctil-XXXXXX";
    if (work.size() >= size_t(kMaxPath) - 32) {
        std::fprintf(stderr, "noctil-render: %s: file name too long\n", out.c_str());
        return false;
    }
    std::vector<char> workBuf(work.begin(), work.end());
    workBuf.push_back(0);

    guardProcess();
    if (!mkdtemp(workBuf.data())) {
        std::fprintf(stderr, "noctil-render: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
        releaseProcess();
        return false;
    }
    w->dir = workBuf.data();
    std::snprintf(gOwned.dir, kMaxPath, "%s", w->dir.c_str());
    w->song = w->dir + "/song.wav";
    w->audio = w->dir + "/sound.f32";
    w->picture = w->dir + "/picture";
    w->part = w->dir + "/video.part";
    w->list = w->dir + "/segments.txt";
    setOwnedFile(0, w->song);
    setOwnedFile(1, w->audio);
    setOwnedFile(2, w->picture);
    setOwnedFile(3, w->part);
    setOwnedFile(4, w->list);
    return true;
}

// The soundtrack renders in its own process while the frames are drawn: this very program, even
// if its file was replaced since it started, and only up to the end of the span, so a short
// capture need not wait for the whole song.
bool startSoundtrack(const VideoPlan& plan, const Work& w) {
    const int64_t spanEndMs = ((plan.audioStart + plan.audioFrames) * 1000 + 44099) / 44100 + 1;
    return spawnOwned(kSoundtrack, "/proc/self/exe",
                      {"noctil-render", "--quiet", "--wav", w.song, "--wav-end", std::to_string(spanEndMs)},
                      -1);
}

// After the picture file is complete: the soundtrack's span added, the result put in place.
int finishWithSound(const VideoPlan& plan, const std::string& ffmpeg, const Work& w,
                    const std::string& out) {
    std::string error;
    if (childRunning(kSoundtrack) && !progressQuiet())
        std::fprintf(stderr, "noctil-render: waiting for the soundtrack\n");
    const int songStatus = waitChild(kSoundtrack);
    if (songStatus != 0) return fail("the soundtrack render failed (" + statusText(songStatus) + ")");
    if (!writeSongSpan(w.song.c_str(), plan.audioStart, plan.audioFrames, w.audio.c_str(), &error))
        return fail(error);
    unlink(w.song.c_str());

    if (!spawnOwned(kFfmpeg, ffmpeg, muxArgs(plan, w.picture, w.audio, w.part), -1))
        return fail("cannot start " + ffmpeg + ": " + std::strerror(errno));
    const int muxStatus = waitChild(kFfmpeg);
    if (muxStatus != 0)
        return fail("ffmpeg failed while adding the soundtrack (" + statusText(muxStatus) + ")");
    return putInPlace(w.part, out);
}

// ---- several processes --------------------------------------------------------------------------

// Memory the machine can give without swapping, from /proc/meminfo (0 when unknown).
int64_t availableBytes() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    int64_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %lld kB", reinterpret_cast<long long*>(&kb)) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

// Segment processes the available memory holds at once (about 0.7 GB each at 1280 x 720
// "High"); kMaxSegments when it cannot be told.
int segmentsInMemory(const RenderOptions& options) {
    const int64_t memory = availableBytes();
    const int64_t each = int64_t(peakMemoryOf(options));
    return memory > 0 && each > 0 ? maxi(1, int(memory / each)) : kMaxSegments;
}

// Without --segments: one process per two processors, as many as the memory holds, with at
// least a second of picture per segment. One process keeps only about a third of 15 cores
// busy, while a process's load costs about what a fifth of a second of 720p frames does, so
// even a capture of a few seconds gains from several.
int defaultSegments(const RenderOptions& options, int frames, int fps) {
    const int byProcessors = maxi(1, platformProcessorCount() / 2);
    const int byLength = frames / fps;
    return maxi(1, mini(mini(byProcessors, segmentsInMemory(options)), mini(byLength, kMaxSegments)));
}

const char* qualityName(int q) { return q == 0 ? "low" : q == 1 ? "medium" : "high"; }

// One captured range for the concat list.
struct ConcatPiece {
    std::string file;
    int32_t from = 0;        // show time of its first frame
    std::string videoStart;  // its first picture's time in the file (ffprobe's), empty: the file's start
};

// ffmpeg's concat list: one absolute path per file, quotes escaped. Each piece lasts up to the
// next one's show time and starts at its first picture: otherwise a piece's sound (AAC starts
// early) would move every later piece by its lead.
bool writeConcatList(const std::vector<ConcatPiece>& pieces, const std::string& listPath) {
    FILE* f = std::fopen(listPath.c_str(), "w");
    if (!f) return false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ConcatPiece& piece = pieces[i];
        char resolved[PATH_MAX];
        std::string path = realpath(piece.file.c_str(), resolved) ? std::string(resolved) : piece.file;
        std::string quoted;
        for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        std::fprintf(f, "file '%s'\n", quoted.c_str());
        if (!piece.videoStart.empty()) std::fprintf(f, "inpoint %s\n", piece.videoStart.c_str());
        if (i + 1 < pieces.size()) {
            const int32_t ms = pieces[i + 1].from - piece.from;
            std::fprintf(f, "duration %d.%03d\n", int(ms / 1000), int(ms % 1000));
        }
    }
    return std::fclose(f) == 0;
}

// The picture streams of the segments, one after the other, into the work's picture file.
bool concatPictures(const VideoPlan& plan, const std::string& ffmpeg,
                    const std::vector<ConcatPiece>& pieces, const Work& w, std::string* error) {
    if (!writeConcatList(pieces, w.list)) {
        *error = "cannot write the segment list: " + std::string(std::strerror(errno));
        return false;
    }
    const std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "concat",
        "-safe", "0", "-i", "file:" + w.list, "-map", "0:v:0", "-c", "copy",
        "-metadata", captureComment(plan), "-f", plan.muxer, "file:" + w.picture};
    if (!spawnOwned(kFfmpeg, ffmpeg, args, -1)) {
        *error = "cannot start " + ffmpeg + ": " + std::strerror(errno);
        return false;
    }
    const int status = waitChild(kFfmpeg);
    if (status != 0) {
        *error = "ffmpeg failed while joining the segments (" + statusText(status) + ")";
        return false;
    }
    return true;
}

// Renders the plan's frames as `count` ranges in as many processes (picture only, each with its
// share of the processors for the rasteriser), the soundtrack in one more, then joins them.
int renderInSegments(const RenderOptions& options, const VideoPlan& plan, int count,
                     const std::string& ffmpeg, const Work& w, Clock::time_point begin) {
    const std::vector<int> firsts = segmentFirstFrames(plan, count);  // then the frame count
    count = int(firsts.size()) - 1;
    if (!progressQuiet())
        std::fprintf(stderr,
                     "noctil-render: capturing %d frames of %dx%d at %d fps (%d to %d ms) into %s in "
                     "%d segments\n",
                     plan.frames, plan.width, plan.height, plan.fps, int(options.from), int(options.to),
                     options.video.c_str(), count);
    if (!startSoundtrack(plan, w))
        return fail(std::string("cannot start the soundtrack render: ") + std::strerror(errno));

    std::vector<std::string> files;
    std::vector<ConcatPiece> pieces;
    std::vector<int> progress;
    std::vector<std::string> environment = {std::string(kSegmentVariable) + "=" +
                                            std::to_string(kChildProgressFd)};
    // The rasteriser's threads shared out, unless the caller chose their number.
    if (!std::getenv("LP_NUM_THREADS"))
        environment.push_back("LP_NUM_THREADS=" + std::to_string(maxi(1, platformProcessorCount() / count)));
    for (int i = 0; i < count; ++i) {
        const int32_t from = options.from + int32_t(int64_t(firsts[i]) * 1000 / plan.fps);
        const int32_t to = options.from + int32_t(int64_t(firsts[i + 1] - 1) * 1000 / plan.fps);
        files.push_back(w.dir + "/segment" + std::to_string(i) + ".mkv");
        pieces.push_back({files.back(), from, ""});
        setOwnedFile(kFirstSegmentFile + i, files.back());
        const std::vector<std::string> args = {
            "noctil-render", "--quiet", "--size", std::to_string(options.width) + "x" + std::to_string(options.height),
            "--window", std::to_string(options.windowWidth) + "x" + std::to_string(options.windowHeight),
            "--quality", qualityName(options.quality), "--from", std::to_string(from), "--to",
            std::to_string(to), "--sequence-from", std::to_string(sequenceOrigin(options)),
            "--fps", std::to_string(plan.fps), "--codec", plan.lossless ? "ffv1" : "h264",
            "--segments", "1", "--video", files.back()};
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("no pipe: ") + std::strerror(errno));
        SpawnExtras extras;
        extras.progressFd = fds[1];
        extras.environment = environment;
        const bool started = spawnOwned(kFirstSegment + i, "/proc/self/exe", args, -1, extras);
        const int spawnErrno = errno;
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            for (int fd : progress) close(fd);
            return fail(std::string("cannot start a segment: ") + std::strerror(spawnErrno));
        }
        progress.push_back(fds[0]);
    }

    // One progress line over all segments; a segment that ends badly ends the capture.
    Progress line("frame", ProgressUnit::Frames);
    line.begin(plan.frames);
    int done = 0, open = count;
    std::vector<pollfd> polls(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) polls[size_t(i)] = {progress[size_t(i)], POLLIN, 0};
    std::string error;
    while (open > 0 && error.empty()) {
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot follow the segments: ") + std::strerror(errno);
            break;
        }
        for (int i = 0; i < count; ++i) {
            pollfd& p = polls[size_t(i)];
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t bytes[4096];
            const ssize_t n = read(p.fd, bytes, sizeof bytes);
            if (n > 0) {
                done += int(n);
                line.step(done);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(p.fd);
            p.fd = -1;
            --open;
            const int status = waitChild(kFirstSegment + i);
            if (status != 0) error = "segment " + std::to_string(i + 1) + " failed (" + statusText(status) + ")";
        }
    }
    for (pollfd& p : polls)
        if (p.fd >= 0) close(p.fd);
    if (!error.empty()) return fail(error);
    const double frameSeconds = line.elapsed();

    if (!concatPictures(plan, ffmpeg, pieces, w, &error)) return fail(error);
    for (const std::string& f : files) unlink(f.c_str());
    const int code = finishWithSound(plan, ffmpeg, w, options.video);
    if (code == 0 && !progressQuiet())
        std::fprintf(stderr,
                     "noctil-render: wrote %s: %d frames in %d segments, %.3f s with sound; frames at "
                     "%s, %.1f s in all\n",
                     options.video.c_str(), plan.frames, count, double(plan.frames) / plan.fps,
                     frameRateText(frameSeconds > 0 ? plan.frames / frameSeconds : 0.0).c_str(),
                     secondsSince(begin));
    return code;
}

// ---- joining captured segments ------------------------------------------------------------------

struct SegmentInfo {
    std::string codec;
    int width = 0, height = 0, fps = 0, frames = 0;
    int32_t from = -1;          // from the comment the capture wrote
    int32_t sequenceFrom = -1;  // where its particles began (older captures: from)
    std::string videoStart;     // time of the first picture in the file
};

// Runs a program and collects its standard output; its exit status, -1 when it did not run.
int runForOutput(const std::string& exe, const std::vector<std::string>& args, std::string* output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    SpawnExtras extras;
    extras.stdoutFd = fds[1];
    const bool started = spawnOwned(kFfmpeg, exe, args, -1, extras);
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output->append(buf, size_t(n));
    }
    close(fds[0]);
    return waitChild(kFfmpeg);
}

bool probeSegment(const std::string& ffprobe, const std::string& path, SegmentInfo* info,
                  std::string* error) {
    std::string text;
    const int status = runForOutput(
        ffprobe,
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
         "stream=codec_name,width,height,r_frame_rate,nb_read_packets,start_time:format_tags=comment", "-of",
         "default=noprint_wrappers=1", "file:" + path},
        &text);
    if (status != 0) {
        *error = path + ": not a video ffprobe can read";
        return false;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") info->codec = value;
        else if (key == "width") info->width = std::atoi(value.c_str());
        else if (key == "height") info->height = std::atoi(value.c_str());
        else if (key == "nb_read_packets") info->frames = std::atoi(value.c_str());
        else if (key == "start_time" && !value.empty() &&
                 value.find_first_not_of("0123456789.") == std::string::npos)
            info->videoStart = value;
        else if (key == "r_frame_rate") {
            int num = 0, den = 1;
            if (std::sscanf(value.c_str(), "%d/%d", &num, &den) == 2 && den > 0 && num % den == 0)
                info->fps = num / den;
        } else if (key == "TAG:comment" || key == "TAG:COMMENT") {  // Matroska's tags are upper case
            int from = -1, fps = 0, sequenceFrom = -1;
            const int n = std::sscanf(value.c_str(), "noctil-render from %d ms at %d fps, particles from %d ms",
                                      &from, &fps, &sequenceFrom);
            if (n >= 2) {
                info->from = from;
                info->sequenceFrom = n == 3 ? sequenceFrom : from;
            }
        }
    }
    if (info->from < 0 || info->fps <= 0 || info->frames <= 0) {
        *error = path + ": not a noctil-render capture (no show time in its comment)";
        return false;
    }
    return true;
}

}  // namespace

int joinVideos(const RenderOptions& options) {
    const Clock::time_point begin = Clock::now();
    const std::string ffmpeg = findOnPath("ffmpeg"), ffprobe = findOnPath("ffprobe");
    if (ffmpeg.empty() || ffprobe.empty()) {
        std::fprintf(stderr, "noctil-render: --join needs ffmpeg and ffprobe on PATH (on Debian: apt-get install ffmpeg)\n");
        return 1;
    }
    std::vector<SegmentInfo> segments;
    std::string error;
    for (const std::string& file : options.join) {
        SegmentInfo info;
        if (!probeSegment(ffprobe, file, &info, &error)) {
            std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
            return 1;
        }
        segments.push_back(info);
    }
    // The segments must follow each other: each starts with the frame after the last one of the
    // one before, on the first segment's frame grid.
    const SegmentInfo& head = segments[0];
    int64_t frames = 0;
    bool offGrid = false;
    for (size_t i = 0; i < segments.size(); ++i) {
        const SegmentInfo& s = segments[i];
        if (s.codec != head.codec || s.width != head.width || s.height != head.height || s.fps != head.fps) {
            std::fprintf(stderr, "noctil-render: %s: %s %dx%d at %d fps does not match %s %dx%d at %d fps\n",
                         options.join[i].c_str(), s.codec.c_str(), s.width, s.height, s.fps,
                         head.codec.c_str(), head.width, head.height, head.fps);
            return 1;
        }
        const int64_t expected = head.from + frames * 1000 / head.fps;
        if (s.from != expected) {
            std::fprintf(stderr,
                         "noctil-render: %s starts at %d ms; after the segments before it the next frame "
                         "is at %lld ms\n",
                         options.join[i].c_str(), int(s.from), static_cast<long long>(expected));
            return 1;
        }
        if (frames * 1000 % head.fps != 0) offGrid = true;
        frames += s.frames;
        // Particles carry over a cut inside a scene: a piece whose sequence began on the other
        // side of a cut from the first piece's may show them differently from one capture.
        const int32_t early = mini(s.sequenceFrom, head.sequenceFrom), late = maxi(s.sequenceFrom, head.sequenceFrom);
        for (int32_t shot = 0; shot < kShotCount; ++shot) {
            const int32_t cut = shotStartTime(shot);
            if (cut <= early || cut > late) continue;
            std::fprintf(stderr,
                         "noctil-render: %s: its particles start at %d ms and the first piece's at %d ms, "
                         "on either side of the cut at %d ms; they may differ from one capture's (render "
                         "it with --sequence-from %d)\n",
                         options.join[i].c_str(), int(s.sequenceFrom), int(head.sequenceFrom), int(cut),
                         int(head.sequenceFrom));
            break;
        }
    }
    if (offGrid)
        std::fprintf(stderr,
                     "noctil-render: a segment starts between the points where its own frame times "
                     "match one capture's; some frames are up to 1 ms off (start segments at whole "
                     "seconds)\n");

    RenderOptions whole = options;
    whole.haveRange = true;
    whole.from = head.from;
    whole.sequenceFrom = head.sequenceFrom;
    whole.fps = head.fps;
    whole.to = int32_t(head.from + (frames - 1) * 1000 / head.fps);
    whole.windowWidth = head.width;
    whole.windowHeight = head.height;
    whole.codec = head.codec == "ffv1" ? "ffv1" : "h264";
    VideoPlan plan;
    if (!planVideo(whole, &plan, &error)) return reportBadCommandLine("noctil-render", error, renderUsage());
    Work w;
    if (!makeWork(options.video, &w)) return 1;
    if (!progressQuiet())
        std::fprintf(stderr, "noctil-render: joining %zu segments, %d frames (%d to %d ms), into %s\n",
                     segments.size(), plan.frames, int(whole.from), int(whole.to), options.video.c_str());
    if (!startSoundtrack(plan, w))
        return fail(std::string("cannot start the soundtrack render: ") + std::strerror(errno));
    std::vector<ConcatPiece> pieces;
    for (size_t i = 0; i < segments.size(); ++i)
        pieces.push_back({options.join[i], segments[i].from, segments[i].videoStart});
    if (!concatPictures(plan, ffmpeg, pieces, w, &error)) return fail(error);
    const int code = finishWithSound(plan, ffmpeg, w, options.video);
    if (code == 0 && !progressQuiet())
        std::fprintf(stderr, "noctil-render: wrote %s: %d frames, %.3f s with sound, %.1f s in all\n",
                     options.video.c_str(), plan.frames, double(plan.frames) / plan.fps, secondsSince(begin));
    return code;
}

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

    // A segment of a larger capture (started by renderInSegments): the picture only, progress
    // as a byte per frame on the descriptor it names.
    const char* segmentFd = std::getenv(kSegmentVariable);
    const int progressFd = segmentFd ? std::atoi(segmentFd) : -1;
    if (segmentFd) unsetenv(kSegmentVariable);  // not for the processes it starts

    const std::string& out = options.video;
    Work w;
    if (!makeWork(out, &w)) return 1;

    int segments = progressFd >= 0 ? 1
                   : options.segments > 0 ? options.segments
                                          : defaultSegments(options, plan.frames, plan.fps);
    if (segments > 1 && segments > segmentsInMemory(options)) {
        std::fprintf(stderr, "noctil-render: the free memory holds %d capture processes, not %d: using %d\n",
                     segmentsInMemory(options), segments, segmentsInMemory(options));
        segments = segmentsInMemory(options);
    }
    if (segments > 1) return renderInSegments(options, plan, segments, ffmpeg, w, begin);

    if (progressFd < 0) {
        if (!progressQuiet())
            std::fprintf(stderr, "noctil-render: capturing %d frames of %dx%d at %d fps (%d to %d ms) into %s\n",
                         plan.frames, plan.width, plan.height, plan.fps, int(options.from), int(options.to),
                         out.c_str());
        if (!startSoundtrack(plan, w))
            return fail(std::string("cannot start the soundtrack render: ") + std::strerror(errno));
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("no pipe: ") + std::strerror(errno));
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // fewer wake-ups per frame; the default works too
    const bool encoding = spawnOwned(kFfmpeg, ffmpeg, encodeArgs(plan, w.picture), fds[0]);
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
    run.progressFd = progressFd;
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
    if (progressFd >= 0) return putInPlace(w.picture, out);

    const int code = finishWithSound(plan, ffmpeg, w, out);
    if (code == 0 && !progressQuiet())
        std::fprintf(stderr,
                     "noctil-render: wrote %s: %d frames, %.3f s with sound; frames at %s, "
                     "%.1f s in all\n",
                     out.c_str(), plan.frames, double(plan.frames) / plan.fps,
                     frameRateText(frameSeconds > 0 ? plan.frames / frameSeconds : 0.0).c_str(),
                     secondsSince(begin));
    return code;
}
