// Display window, GL context, message pump, fatal box and clock on SDL2. Mirrors the native
// backend step for step; steps SDL folds into window creation keep their place (and message) so
// every fatal path exists on both backends.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/common.h"

struct DisplayWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext glContext = nullptr;
};

static const char kClassName[] = "ZRVWindow";
static const char kTitle[] = "Vey - Noctil, by Zorvan";

// Video stays initialised for the life of the process: GL entry points looked up from one
// window stay valid for the next (GPU tests open several in one run).
static bool videoUp() {
    static bool up = false;
    if (!up) {
        up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // One load of our own, so destroying the last window never unloads the GL driver.
        if (up) SDL_GL_LoadLibrary(nullptr);
    }
    return up;
}

DisplayWindow* platformCreateWindow(int width, int height, int monitorLeft, int monitorTop,
                                    int monitorWidth, int monitorHeight, bool fullscreen) {
    windowStepCheck(WindowStep::RegisterWindowClass, !videoUp());

    WindowPlacement at = windowClientOrigin(width, height, monitorLeft, monitorTop, monitorWidth,
                                            monitorHeight, fullscreen);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (fullscreen) {
        SDL_ShowCursor(SDL_DISABLE);
        flags |= SDL_WINDOW_BORDERLESS;  // covers the monitor at the desktop's mode
    }

    // The renderer draws with the default vertex array: compatibility profile, 3.3 or later.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    auto* w = static_cast<DisplayWindow*>(SDL_calloc(1, sizeof(DisplayWindow)));
    // The pixel format is chosen with the window: the nearest depth size the driver offers.
    static const int depths[] = {32, 24, 16};
    for (int depth : depths) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        w->window = SDL_CreateWindow(kClassName, at.x, at.y, width, height, flags);
        if (w->window) break;
    }
    windowStepCheck(WindowStep::OpenWindow, w->window == nullptr);
    SDL_SetWindowTitle(w->window, kTitle);
    SDL_RaiseWindow(w->window);
    SDL_DisableScreenSaver();

    windowStepCheck(WindowStep::DrawingContext, false);   // no separate drawing context in SDL
    windowStepCheck(WindowStep::ChoosePixelFormat, false);  // chosen by SDL_CreateWindow above
    windowStepCheck(WindowStep::SetPixelFormat, false);

    w->glContext = SDL_GL_CreateContext(w->window);
    windowStepCheck(WindowStep::CreateContext, w->glContext == nullptr);
    windowStepCheck(WindowStep::MakeCurrent, SDL_GL_MakeCurrent(w->window, w->glContext) != 0);
    SDL_GL_SetSwapInterval(1);  // no failure path: the driver's default interval otherwise
    return w;
}

static KeyCode keyCode(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_LEFT: return KeyCode::Left;
        case SDLK_RIGHT: return KeyCode::Right;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_PERIOD: return KeyCode::Period;
        case SDLK_COMMA: return KeyCode::Comma;
        case SDLK_l: return KeyCode::L;
        case SDLK_h: return KeyCode::H;
        default: return KeyCode::Other;
    }
}

static void postQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

bool platformPumpMessages(DisplayWindow*) {
    // Peek rather than poll: a quit posted while handling a message is taken in the same pump,
    // as a posted quit is on the native side (polling would stop at SDL's round sentinel).
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
            case SDL_QUIT:
                return false;  // anything behind it stays queued
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE) postQuit();
                queueKeyPress(keyCode(e.key.keysym.sym), (e.key.keysym.mod & KMOD_SHIFT) != 0);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) postQuit();
                break;
            default:
                break;
        }
    }
    return true;
}

void platformSwapBuffers(DisplayWindow* window) { SDL_GL_SwapWindow(window->window); }

void platformDestroyWindow(DisplayWindow* window) {
    if (!window) return;
    if (window->glContext) {
        SDL_GL_MakeCurrent(window->window, nullptr);
        SDL_GL_DeleteContext(window->glContext);
    }
    if (window->window) SDL_DestroyWindow(window->window);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_free(window);
}

void* platformGLProc(const char* name) {
    void* p = SDL_GL_GetProcAddress(name);
    // Some drivers only hand out extension entry points; the 1.1 functions come from libGL.
    if (!p) p = dlsym(RTLD_DEFAULT, name);
    return p;
}

void platformPostTestInput(DisplayWindow* window, TestInput input) {
    SDL_Event e{};
    Uint32 id = SDL_GetWindowID(window->window);
    if (input == TestInput::Quit) {
        e.type = SDL_QUIT;
    } else if (input == TestInput::Close) {
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
    } else {
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = input == TestInput::Escape ? SDLK_ESCAPE : SDLK_a;
        e.key.keysym.scancode = input == TestInput::Escape ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_A;
    }
    SDL_PushEvent(&e);
}

bool platformWindowFacts(DisplayWindow* window, WindowFacts* out) {
    SDL_memset(out, 0, sizeof(*out));
    if (!window || !window->window) return false;
    SDL_strlcpy(out->title, SDL_GetWindowTitle(window->window), sizeof(out->title));
    SDL_GetWindowPosition(window->window, &out->clientX, &out->clientY);
    SDL_GetWindowSize(window->window, &out->clientWidth, &out->clientHeight);
    const Uint32 flags = SDL_GetWindowFlags(window->window);
    out->borderless = (flags & SDL_WINDOW_BORDERLESS) != 0;
    out->resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    return true;
}

[[noreturn]] void platformFatal(const char* text) {
    // Standard error first, so a headless run says why it stopped even if no box can show.
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (FatalBox box = fatalBoxOverride())
        box("Fatal error", text);
    else
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Fatal error", text, nullptr);
    std::fflush(stdout);
    std::_Exit(1);  // no exit list, no teardown
}

uint32_t platformMilliseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint64_t platformThreadCpuMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

bool platformDisplayVisible() {
    if (!videoUp()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless =
        driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    return !headless || SDL_getenv("SDL_VIDEODRIVER") != nullptr;
}

bool platformPrimaryMonitor(MonitorInfo* out) {
    SDL_Rect r;
    if (!videoUp() || SDL_GetNumVideoDisplays() < 1 || SDL_GetDisplayBounds(0, &r) != 0)
        return false;
    float hdpi = 0;
    out->left = r.x;
    out->top = r.y;
    out->width = r.w;
    out->height = r.h;
    out->dpi = SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) == 0 && hdpi > 0
                   ? static_cast<int>(hdpi + 0.5f)
                   : 96;
    return true;
}

int platformShowCommand() { return 10; }
