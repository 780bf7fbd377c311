// Display window, WGL context, message pump, fatal box, clock and monitor on Win32.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/common.h"

// State of one open window, handed to callers as a pointer and released by platformDestroyWindow.
// It is allocated zero-filled, so a null handle tells teardown that the step that fills it was not
// reached.
struct DisplayWindow {
    HINSTANCE instance;
    HWND window;
    HDC deviceContext;
    HGLRC glContext;
};

static const char kClassName[] = "ZRVWindow";
static const char kTitle[] = "Vey - Noctil, by Zorvan";

// CS_OWNDC gives the window one private device context for its whole life, so the context fetched
// once at creation keeps its pixel format and serves every later swap.
constexpr UINT kClassStyle = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;  // 0x23
// A popup without caption or border: AdjustWindowRect adds nothing to it, so window and client
// area coincide. OpenGL windows need both clip styles.
constexpr DWORD kFullscreenStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// Caption and system menu but no WS_THICKFRAME, so the user can move or close the window but not
// drag its size.
constexpr DWORD kWindowedStyle =
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
constexpr WPARAM kScreenSaveCommand = 0xF140;
constexpr WPARAM kMonitorPowerCommand = 0xF170;

// Letter keys have their uppercase ASCII code as virtual key, so 'L' matches with or without
// Shift. Unlisted keys become Other rather than being dropped, so they are still queued.
static KeyCode keyCode(WPARAM vk) {
    switch (vk) {
        case VK_ESCAPE: return KeyCode::Escape;
        case VK_SPACE: return KeyCode::Space;
        case VK_LEFT: return KeyCode::Left;
        case VK_RIGHT: return KeyCode::Right;
        case VK_PRIOR: return KeyCode::PageUp;
        case VK_NEXT: return KeyCode::PageDown;
        case VK_HOME: return KeyCode::Home;
        case VK_OEM_PERIOD: return KeyCode::Period;
        case VK_OEM_COMMA: return KeyCode::Comma;
        case 'L': return KeyCode::L;
        case 'H': return KeyCode::H;
        default: return KeyCode::Other;
    }
}

// Runs inside DispatchMessageA, and directly for messages that the system sends. Cases that return
// 0 consume the message; those that break go on to the default handling.
static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            // Exactly these values: neither the screen saver nor monitor power-off during the show.
            if (wParam == kScreenSaveCommand || wParam == kMonitorPowerCommand) return 0;
            break;
        case WM_CLOSE:  // the window stays until teardown
        case WM_DESTROY:
            // Only posts WM_QUIT; platformPumpMessages reports it to the caller as false.
            // Returning 0 for WM_CLOSE keeps DefWindowProcA from destroying the window while its
            // GL context is in use.
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
            // The high bit of GetKeyState is the key's down state as of this message, not at the
            // moment of the call. Queuing comes before the Escape test, so Escape is both queued
            // and a quit. Holding a key repeats WM_KEYDOWN and queues it again.
            queueKeyPress(keyCode(wParam), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
            if (wParam == VK_ESCAPE) {
                PostQuitMessage(0);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Each step needs the one before it: class, window, device context, pixel format, GL context,
// current context. The width and height are those of the client area, not of the outer window.
DisplayWindow* platformCreateWindow(int width, int height, int monitorLeft, int monitorTop,
                                    int monitorWidth, int monitorHeight, bool fullscreen) {
    auto* w = static_cast<DisplayWindow*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DisplayWindow)));
    w->instance = GetModuleHandleA(nullptr);

    WNDCLASSA wc{};
    wc.style = kClassStyle;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = w->instance;
    wc.lpszClassName = kClassName;
    // The second argument of windowStepCheck is true when the step failed, so each call below
    // passes the failure condition, not the success.
    windowStepCheck(WindowStep::RegisterWindowClass, RegisterClassA(&wc) == 0);

    DWORD style;
    if (fullscreen) {
        ShowCursor(FALSE);
        style = kFullscreenStyle;
    } else {
        style = kWindowedStyle;
    }
    const WindowPlacement at = windowClientOrigin(width, height, monitorLeft, monitorTop,
                                                  monitorWidth, monitorHeight, fullscreen);
    RECT rect{at.x, at.y, at.x + width, at.y + height};
    // Grows the client rectangle outward by the frame of the style. A 1280 by 720 client at (100,
    // 100) starts as (100, 100, 1380, 820); a caption then moves the top above 100, while the
    // client area keeps its size and place. The style must be the one given to CreateWindowExA.
    AdjustWindowRect(&rect, style, FALSE);

    w->window = CreateWindowExA(WS_EX_APPWINDOW, kClassName, kClassName, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                w->instance, nullptr);
    windowStepCheck(WindowStep::OpenWindow, w->window == nullptr);
    SetWindowTextA(w->window, kTitle);
    SetForegroundWindow(w->window);
    SetFocus(w->window);

    w->deviceContext = GetDC(w->window);
    windowStepCheck(WindowStep::DrawingContext, w->deviceContext == nullptr);

    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);  // 40
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;  // 0x25
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cRedBits = 8;
    pfd.cGreenBits = 8;
    pfd.cBlueBits = 8;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 32;
    pfd.iLayerType = PFD_MAIN_PLANE;
    // Returns the closest format the device has, not necessarily the one asked for, as an index
    // from 1; 0 means failure.
    const int format = ChoosePixelFormat(w->deviceContext, &pfd);
    windowStepCheck(WindowStep::ChoosePixelFormat, format == 0);
    // A window's pixel format can be set only once, and wglCreateContext fails on a device context
    // without one.
    windowStepCheck(WindowStep::SetPixelFormat, !SetPixelFormat(w->deviceContext, format, &pfd));

    w->glContext = wglCreateContext(w->deviceContext);
    windowStepCheck(WindowStep::CreateContext, w->glContext == nullptr);

    // Looked up before the context is current: when the driver offers nothing here, nothing is
    // requested and presentation runs at the driver's default interval.
    using SwapIntervalFn = BOOL(WINAPI*)(int);
    if (auto swapInterval = reinterpret_cast<SwapIntervalFn>(
            reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT"))))
        swapInterval(1);

    // A context is current per thread, so GL calls belong on the thread that created the window.
    windowStepCheck(WindowStep::MakeCurrent, !wglMakeCurrent(w->deviceContext, w->glContext));
    return w;
}

// Empties the queue without waiting. The null window filter also takes messages posted to the
// thread, WM_QUIT among them. The quit is removed as it is reported, so false comes once per quit
// and the caller must remember it.
bool platformPumpMessages(DisplayWindow*) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;  // messages behind it stay queued
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

void platformSwapBuffers(DisplayWindow* window) { SwapBuffers(window->deviceContext); }

// Takes things down in reverse: the GL context is released before it is deleted, the device
// context goes back while its window exists, and the class is unregistered last because that fails
// while a window of it is open. Null is accepted.
void platformDestroyWindow(DisplayWindow* window) {
    if (!window) return;
    if (window->deviceContext) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(window->glContext);
        ReleaseDC(window->window, window->deviceContext);
    }
    if (window->window) DestroyWindow(window->window);
    UnregisterClassA(kClassName, window->instance);
    // Null with no flags returns the display to the mode stored in the registry.
    ChangeDisplaySettingsA(nullptr, 0);
    ShowCursor(TRUE);
    // The destroy message posted a quit; take it so a later window in this process (tests open
    // several) does not see it as the user's.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    HeapFree(GetProcessHeap(), 0, window);
}

// wglGetProcAddress needs a current context, so call this after platformCreateWindow has returned.
void* platformGLProc(const char* name) {
    PROC p = wglGetProcAddress(name);
    // wglGetProcAddress gives only extension entry points (some drivers answer 1, 2, 3 or -1
    // for the rest); the 1.1 functions come from opengl32 itself.
    const intptr_t v = reinterpret_cast<intptr_t>(p);
    if (v == 0 || v == 1 || v == 2 || v == 3 || v == -1)
        p = GetProcAddress(GetModuleHandleA("opengl32.dll"), name);
    return reinterpret_cast<void*>(p);
}

// Input is posted, not sent: it takes effect at the next platformPumpMessages and runs through
// windowProc as a user's would.
void platformPostTestInput(DisplayWindow* window, TestInput input) {
    switch (input) {
        case TestInput::Escape:
            PostMessageA(window->window, WM_KEYDOWN, VK_ESCAPE, 0);
            break;
        case TestInput::OtherKey:
            PostMessageA(window->window, WM_KEYDOWN, 'A', 0);
            break;
        case TestInput::Close:
            PostMessageA(window->window, WM_CLOSE, 0, 0);
            break;
        case TestInput::Quit:
            // Goes to the calling thread's queue and past windowProc, so this must run on the
            // thread that pumps.
            PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0);
            break;
    }
}

bool platformWindowFacts(DisplayWindow* window, WindowFacts* out) {
    // Cleared before the check, so a false return leaves all fields zero.
    std::memset(out, 0, sizeof(*out));
    if (!window || !window->window) return false;
    GetWindowTextA(window->window, out->title, sizeof(out->title));
    GetClassNameA(window->window, out->className, sizeof(out->className));
    RECT client;
    GetClientRect(window->window, &client);
    // GetClientRect always reports its corner as (0, 0); mapping that point to the screen gives
    // the real position.
    POINT origin{0, 0};
    ClientToScreen(window->window, &origin);
    out->clientX = origin.x;
    out->clientY = origin.y;
    out->clientWidth = client.right - client.left;
    out->clientHeight = client.bottom - client.top;
    out->style = static_cast<uint32_t>(GetWindowLongA(window->window, GWL_STYLE));
    out->exStyle = static_cast<uint32_t>(GetWindowLongA(window->window, GWL_EXSTYLE));
    out->classStyle = static_cast<uint32_t>(GetClassLongA(window->window, GCL_STYLE));
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a nonzero
    // test would also match a plain border.
    out->borderless = (out->style & WS_CAPTION) != WS_CAPTION;
    out->resizable = (out->style & WS_THICKFRAME) != 0;
    return true;
}

[[noreturn]] void platformFatal(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    // Flushed before the box, which blocks until someone dismisses it; the text is already in the
    // log by then.
    std::fflush(stderr);
    if (FatalBox box = fatalBoxOverride())
        box("Fatal error", text);
    else
        MessageBoxA(nullptr, text, "Fatal error", MB_ICONERROR);
    ExitProcess(1);  // no exit list, no teardown
}

// 32-bit milliseconds that wrap to 0 after about 49.7 days; take differences in unsigned
// arithmetic and they stay right across the wrap.
uint32_t platformMilliseconds() { return timeGetTime(); }

// Kernel plus user time of the calling thread, so time spent waiting does not count. Returns 0
// when the query fails.
uint64_t platformThreadCpuMicroseconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& f) {
        return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10;  // 100 ns units
}

bool platformDisplayVisible() { return true; }  // a desktop is always there

bool platformPrimaryMonitor(MonitorInfo* out) {
    // The primary monitor has its top-left corner at (0, 0) of the desktop.
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    // GetMonitorInfoA fails unless the size is filled in first. On failure nothing is written to
    // out.
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return false;
    out->left = info.rcMonitor.left;
    out->top = info.rcMonitor.top;
    out->width = info.rcMonitor.right - info.rcMonitor.left;
    out->height = info.rcMonitor.bottom - info.rcMonitor.top;
    HDC screen = GetDC(nullptr);
    // 96 dots per inch is Windows' 100% scale, used when no screen context is available.
    out->dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return true;
}

int platformShowCommand() {
    STARTUPINFOA info{};
    info.cb = sizeof(info);
    GetStartupInfoA(&info);
    // wShowWindow means something only when STARTF_USESHOWWINDOW is set, so the flag is passed
    // along with it.
    return showCommandFromStartup((info.dwFlags & STARTF_USESHOWWINDOW) != 0, info.wShowWindow);
}
