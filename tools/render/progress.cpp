/*
 * Formats progress lines and writes them to stderr, rewriting one line on a terminal and adding
 * spaced-out lines to a log. A Progress is started by begin, which sets the total and the clock;
 * step then derives rate and time left from the average since that start and drops calls that come
 * too soon. The content build feeds a file-wide Progress through a callback, and one quiet flag
 * silences both steps and notes.
 */
#include "tools/render/progress.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include <cstdarg>
#include <cstdio>

#include "render/loader.h"

namespace {

bool gQuiet = false;

constexpr double kSongRate = 44100.0;
// A terminal line refreshes a few times a second; a log gets a line this often.
constexpr double kTerminalRefresh = 0.25;
constexpr double kLogInterval = 10.0;

double seconds(Progress::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string clockText(double s) {
    // Rounded before it is split, so 59.6 gives 1:00 and not 0:60; 3725.2 gives 1:02:05.
    const long whole = long(s + 0.5);
    char buf[32];
    if (whole >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
    return buf;
}

std::string frameRateText(double fps) {
    char buf[64];
    if (fps <= 0) std::snprintf(buf, sizeof buf, "? fps");
    else if (fps >= 1) std::snprintf(buf, sizeof buf, "%.1f fps", fps);
    else std::snprintf(buf, sizeof buf, "%.2f fps (%.1f s a frame)", fps, 1 / fps);
    return buf;
}

std::string progressText(const char* what, ProgressUnit unit, int64_t done, int64_t total,
                         double rate, double secondsLeft) {
    char amount[64], speed[64];
    // Truncated, so 199 of 200 shows 99% and 100% waits for the end; an empty total counts as
    // complete instead of dividing by zero.
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    switch (unit) {
        case ProgressUnit::Steps:
            std::snprintf(amount, sizeof amount, "%lld/%lld", (long long)done, (long long)total);
            if (rate > 0) std::snprintf(speed, sizeof speed, "%.1f steps/s", rate);
            else std::snprintf(speed, sizeof speed, "? steps/s");
            break;
        case ProgressUnit::Frames:
            std::snprintf(amount, sizeof amount, "%lld/%lld", (long long)done, (long long)total);
            std::snprintf(speed, sizeof speed, "%s", frameRateText(rate).c_str());
            break;
        case ProgressUnit::SongFrames:
            // Counts are audio frames here: 441000 done shows as 10.0 s, and a rate of 88200 as
            // 2.0x real time.
            std::snprintf(amount, sizeof amount, "%.1f/%.1f s", double(done) / kSongRate,
                          double(total) / kSongRate);
            if (rate > 0) std::snprintf(speed, sizeof speed, "%.1fx real time", rate / kSongRate);
            else std::snprintf(speed, sizeof speed, "?x real time");
            break;
    }
    const std::string left = secondsLeft >= 0 ? clockText(secondsLeft) : std::string("?");
    return std::string(what) + " " + amount + " (" + std::to_string(percent) + "%), " + speed + ", " +
           left + " left";
}

void setProgressQuiet(bool quiet) { gQuiet = quiet; }
bool progressQuiet() { return gQuiet; }
// Descriptor 2 is stderr, where the progress lines go, so redirecting stdout does not change their
// form.
bool progressOnTerminal() { return !gQuiet && isatty(2); }

void progressNote(const char* format, ...) {
    if (gQuiet) return;
    std::fputs("noctil-render: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

Progress::Progress(const char* what, ProgressUnit unit) : what_(what), unit_(unit) {}

void Progress::begin(int64_t total) {
    total_ = total;
    start_ = lastPrint_ = Clock::now();
    started_ = true;
    // Clearing both flags lets the same object report another run after one has ended.
    printed_ = ended_ = false;
}

double Progress::elapsed() const { return started_ ? seconds(Clock::now() - start_) : 0.0; }

void Progress::step(int64_t done) {
    if (gQuiet || ended_) return;
    if (!started_) begin(total_);
    const Clock::time_point now = Clock::now();
    const bool tty = progressOnTerminal();
    const bool last = done >= total_;
    // The first and the final step skip the interval test, so even a very short run prints its
    // completion.
    if (printed_ && !last && seconds(now - lastPrint_) < (tty ? kTerminalRefresh : kLogInterval)) return;
    lastPrint_ = now;
    printed_ = true;
    // Once the total is reached, further steps stay silent until begin is called again.
    ended_ = last;
    const double spent = seconds(now - start_);
    const double rate = done > 0 && spent > 0 ? double(done) / spent : 0.0;
    // For 50 of 200 done in 10 s, the rate is 5 and 30 s are left. Without a rate, -1 makes
    // progressText print "?".
    const double left = rate > 0 ? double(total_ - done) / rate : -1.0;
    const std::string text = progressText(what_, unit_, done, total_, rate, left);
    // On a terminal the carriage return goes back over the old line and the escape sequence erases
    // what a longer one left behind; the newline comes only after the last step.
    std::fprintf(stderr, "%snoctil-render: %s%s", tty ? "\r" : "", text.c_str(), tty ? "\033[K" : "\n");
    if (tty && last) std::fputc('\n', stderr);
}

namespace {
// Lives at file scope because the callback keeps using it after reportContentBuild has returned.
Progress gContentProgress("content", ProgressUnit::Steps);
void contentTicked(int32_t done, void*) { gContentProgress.step(done); }
}  // namespace

void reportContentBuild() {
    // Started before the callback is installed, so the first tick already finds the total and the
    // clock set.
    gContentProgress.begin(kContentTicks);
    setContentProgress(contentTicked, nullptr);
}
