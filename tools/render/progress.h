// Progress of noctil-render's long steps (the content build, the frames, the soundtrack) on
// standard error. On a terminal one line refreshes in place with what is done of the total,
// the rate and the time left; in a log (standard error not a terminal) a plain line comes when a
// step starts, every few seconds while it runs, and when it ends. --quiet silences it all.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

enum class ProgressUnit : int32_t {
    Steps,        // "content 45/91 (49%), 6.3 steps/s, 0:07 left"
    Frames,       // "frame 12/240 (5%), 1.2 fps, 3:10 left"
    SongFrames,   // "soundtrack 45.0/235.0 s (19%), 4.1x real time, 0:46 left" (44100 a second)
};

// One line of progress: what, how much of the total is done, the rate (units a second, 0 when
// not known yet) and the seconds left (negative when not known).
std::string progressText(const char* what, ProgressUnit unit, int64_t done, int64_t total,
                         double rate, double secondsLeft);

// "1:05" or "1:02:05".
std::string clockText(double seconds);
// "2.5 fps"; below one frame a second "0.40 fps (2.5 s a frame)".
std::string frameRateText(double fps);

// Set once from --quiet: no progress lines and no closing summaries.
void setProgressQuiet(bool quiet);
bool progressQuiet();
// One plain line "noctil-render: ..." on standard error unless quiet: a short step starting.
void progressNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard error is a terminal (lines refresh in place) and output is not quiet.
bool progressOnTerminal();

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    Progress(const char* what, ProgressUnit unit);
    // Starts the clock.
    void begin(int64_t total);
    // A total known only after the start.
    void setTotal(int64_t total) { total_ = total; }
    // Reports `done` of the total, printed when a line is due (always at the end).
    void step(int64_t done);
    // Seconds since begin.
    double elapsed() const;

private:
    const char* what_;
    ProgressUnit unit_;
    int64_t total_ = 0;
    bool started_ = false, printed_ = false, ended_ = false;
    Clock::time_point start_, lastPrint_;
};

// Installs a Progress of the content build on the loader's ticks (91 of them), for the build
// that the next main sequence runs.
void reportContentBuild();
