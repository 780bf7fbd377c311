// What the show needs from an operating system. The only header through which the rest of the
// tree reaches the OS; the backends live in platform/sdl (Linux, headless) and platform/win32.
#pragma once
#include <atomic>
#include <cstdint>

// ---- display window and OpenGL context --------------------------------------------------------

struct DisplayWindow;  // backend record: window, device context, GL context

struct WindowPlacement {
    int x, y;  // client-area origin in desktop coordinates
};

// Client origin for a window: the monitor's corner in full screen, else centred with an
// arithmetic shift (a client larger than the monitor gets a negative offset).
WindowPlacement windowClientOrigin(int width, int height, int monitorLeft, int monitorTop,
                                   int monitorWidth, int monitorHeight, bool fullscreen);

// Creates the window and makes its GL context current. Returns only on success; every failure
// ends the process through platformFatal with the failing step's message.
DisplayWindow* platformCreateWindow(int width, int height, int monitorLeft, int monitorTop,
                                    int monitorWidth, int monitorHeight, bool fullscreen);
// Handles all queued messages without waiting; false once a quit was taken.
bool platformPumpMessages(DisplayWindow* window);
void platformSwapBuffers(DisplayWindow* window);
void platformDestroyWindow(DisplayWindow* window);
// Keys pressed in the display window, as the pump found them (the viewer's commands). Escape
// still posts quit in the pump as well.
enum class KeyCode : int32_t {
    Other, Escape, Space, Left, Right, PageUp, PageDown, Home, Period, Comma, L, H,
};
struct KeyPress {
    KeyCode key;
    bool shift;
};
// The oldest key press the pump took and nobody has read yet; false when there is none. The
// pump keeps the last 32 (older ones are dropped when nobody reads them).
bool platformNextKeyPress(DisplayWindow* window, KeyPress* out);
// Any GL function by name, OpenGL 1.1 functions included; null when the driver has none.
void* platformGLProc(const char* name);

// ---- fatal error ------------------------------------------------------------------------------

// Shows the box (caption "Fatal error"), writes the text to standard error and ends the process
// with exit code 1 without running the exit list.
[[noreturn]] void platformFatal(const char* text);
// Replaces the message box (tests, headless runs); null restores the system box.
using FatalBox = void (*)(const char* caption, const char* text);
void platformSetFatalBox(FatalBox box);

// ---- clock --------------------------------------------------------------------------------------

// The show's millisecond clock (timeGetTime on Windows); wraps around at 2^32.
uint32_t platformMilliseconds();
// CPU time the calling thread has used, in microseconds (the viewer's read-out).
uint64_t platformThreadCpuMicroseconds();

// ---- monitor ------------------------------------------------------------------------------------

struct MonitorInfo {
    int left, top, width, height;  // monitor rectangle, not work area
    int dpi;                       // horizontal logical pixels per inch
};
// The primary monitor; false when there is no display.
bool platformPrimaryMonitor(MonitorInfo* out);
// False when a window would not be seen: no display, or only a headless video driver that was
// not asked for (SDL falls back to its offscreen driver without a display).
bool platformDisplayVisible();

// ---- wave output ------------------------------------------------------------------------------

// Opens the device for 44100 Hz IEEE-float stereo; false when there is none (the show runs
// silently).
bool platformAudioOpen();
// Plays `frames` interleaved stereo frames from the start of `buffer` while the buffer is still
// being written behind the play cursor. Nothing is copied.
void platformAudioPlay(const float* buffer, uint32_t frames);
void platformAudioReset();
// Viewer playback: plays `frames` frames of `buffer` from firstFrame on, but only those below
// *rendered (the writer's count, read with acquire order); later ones play as silence while
// the cursor moves on in real time. The native backend queues from firstFrame and plays the
// buffer as it stands.
void platformAudioPlayFrom(const float* buffer, uint32_t frames, uint32_t firstFrame,
                           const std::atomic<uint32_t>* rendered);
// Moves the play cursor of the playback started last.
void platformAudioSeek(uint32_t frame);
// Stops or resumes the device; the cursor stays where it is.
void platformAudioPause(bool paused);

// What one device request of `want` frames plays from the cursor: `copy` frames of the buffer,
// then `silence` frames; the cursor moves on by the whole request (never past the end), since
// the picture moves on whether or not sound was there. Only frames below both the length and
// the rendered count are copied.
struct PlaySpan {
    uint32_t copy, silence, nextCursor;
};
PlaySpan playSpan(uint32_t cursor, uint32_t want, uint32_t frames, uint32_t rendered);

// ---- sound bank -------------------------------------------------------------------------------

// The bytes of the system's General MIDI DLS file in one block from malloc (the caller frees
// it), or null when there is none. *size receives the byte count.
uint8_t* platformReadSoundBank(uint32_t* size);

// ---- process ----------------------------------------------------------------------------------

// Called first at process start: keeps large heap blocks that are freed and allocated again
// every frame (the GL driver's per-draw buffers) in the heap instead of mapping and unmapping
// them each time (glibc's thresholds on Linux; nothing elsewhere).
void platformReserveHeap();

// Processors this process may run on, at least 1, queried now: on Linux the CPU affinity mask
// (inside a 2-core cpuset or under taskset that is 2), on Windows the process affinity mask.
// The machine's logical processor count where the mask cannot be read. The shell and the tools
// size core's task pool with it.
int32_t platformProcessorCount();

// The show command of the process start-up information: its show-window value when the start-up
// flags carry one, else 10 (show-default). Backends without one return 10.
int platformShowCommand();
// The rule above, for any start-up information.
inline int showCommandFromStartup(bool hasShowWindowFlag, int showWindowValue) {
    return hasShowWindowFlag ? showWindowValue : 10;
}

// ---- test seams -------------------------------------------------------------------------------

// The create-window steps that can fail, in order. Tests force one to reach its fatal path; the
// show never calls this.
enum class WindowStep : int32_t {
    None = -1,
    RegisterWindowClass = 0,  // "Could not register window class."
    OpenWindow,               // "Could not create window."
    DrawingContext,           // "Could not create drawing context."
    ChoosePixelFormat,        // "Could not choose pixel format."
    SetPixelFormat,           // "Could not set pixel format."
    CreateContext,            // "Could not create OpenGL rendering context."
    MakeCurrent,              // "Could not use rendering context."
    Count
};
constexpr int32_t kWindowStepCount = static_cast<int32_t>(WindowStep::Count);
// The fatal message of each step (null for None and Count).
const char* windowStepMessage(WindowStep step);
void platformForceWindowFailure(WindowStep step);

// Input a user or the system could give the display window, posted as the system would post it
// (TestInputQuit posts the quit message itself).
enum class TestInput : int32_t { Escape, OtherKey, Close, Quit };
void platformPostTestInput(DisplayWindow* window, TestInput input);

// What the system knows about a display window, for tests. Fields a backend has no notion of
// (class and native styles on SDL) are 0.
struct WindowFacts {
    char title[64];
    char className[32];
    int clientX, clientY, clientWidth, clientHeight;  // client area in desktop coordinates
    bool borderless;  // no caption or frame
    bool resizable;
    uint32_t classStyle, style, exStyle;
};
bool platformWindowFacts(DisplayWindow* window, WindowFacts* out);
