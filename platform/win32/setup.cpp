// The setup window on Windows: a plain top-level window with child controls (no dialog
// resource, no dialog manager), sized in physical pixels.
#include <windows.h>

#include "platform/setup_window.h"

namespace {

const char kClassName[] = "Zorvan-setup";

// Lives on the stack of platformRunSetupWindow; the window procedure reaches it through gRun while
// the message loop runs.
struct SetupRun {
    HWND window = nullptr;
    HFONT font = nullptr;
    HWND controls[kSetupControlCount] = {};
    SetupSelection* out = nullptr;
    bool accepted = false;
};

SetupRun* gRun = nullptr;  // the window procedure's view of the open dialog

// Ids start at 1, so id 2 is controls[1]. Needs gRun to be set.
HWND control(int id) { return gRun->controls[id - 1]; }

// Reads the choice from the controls before destroying the window, because the child controls go
// with it.
void startShow() {
    SetupSelection* out = gRun->out;
    out->resolution = int(SendMessageA(control(kResolutionComboId), CB_GETCURSEL, 0, 0));
    out->aspect = int(SendMessageA(control(kAspectComboId), CB_GETCURSEL, 0, 0));
    out->quality = int(SendMessageA(control(kQualityComboId), CB_GETCURSEL, 0, 0));
    out->fullscreen = SendMessageA(control(kFullscreenCheckId), BM_GETCHECK, 0, 0) == BST_CHECKED;
    MONITORINFO info;
    // GetMonitorInfoA requires the structure size to be filled in before the call.
    info.cbSize = sizeof(info);
    // The nearest monitor is used if the window lies outside them all, so a handle always comes
    // back.
    GetMonitorInfoA(MonitorFromWindow(gRun->window, MONITOR_DEFAULTTONEAREST), &info);
    out->monitorLeft = info.rcMonitor.left;
    out->monitorTop = info.rcMonitor.top;
    // The right and bottom edges are exclusive, so a monitor from 1920 to 3840 is 1920 wide.
    out->monitorWidth = info.rcMonitor.right - info.rcMonitor.left;
    out->monitorHeight = info.rcMonitor.bottom - info.rcMonitor.top;
    gRun->accepted = true;
    DestroyWindow(gRun->window);
}

// The close box needs no case of its own: the default handling of WM_CLOSE destroys the window,
// and WM_DESTROY then posts the quit message that ends the loop.
LRESULT CALLBACK setupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_COMMAND:
            // The low word of wParam is the id of the sending control. The null test covers
            // commands arriving when no run is open.
            if (gRun != nullptr && LOWORD(wParam) == kStartButtonId) {
                startShow();
                return 0;
            }
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Maps the control kind to a system window class and style. The parent is gRun->window, so that
// must be stored before the first call.
HWND createControl(const SetupControl& c, HINSTANCE instance) {
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const char* cls = "STATIC";
    DWORD style = child;
    switch (c.kind) {
        case SetupControlKind::Label: cls = "STATIC"; style |= SS_RIGHT; break;
        case SetupControlKind::Combo:
            cls = "COMBOBOX";
            // For a drop-down list the height given at creation includes the opened list, not just
            // the closed box.
            style |= CBS_DROPDOWNLIST | WS_VSCROLL | CBS_AUTOHSCROLL | WS_TABSTOP;
            break;
        case SetupControlKind::Check: cls = "BUTTON"; style |= BS_AUTOCHECKBOX | WS_TABSTOP; break;
        case SetupControlKind::Button: cls = "BUTTON"; style |= BS_PUSHBUTTON | WS_TABSTOP; break;
    }
    // For a child window the menu argument carries the control id, the same number WM_COMMAND
    // later reports to setupProc.
    return CreateWindowExA(0, cls, c.text, style, c.x, c.y, c.width, c.height, gRun->window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
}

// The combos have no sorting style, so rows keep the label order and the selected row is also the
// index into labels.
void fillCombo(HWND combo, const char* const* labels, int count, int selected) {
    for (int i = 0; i < count; ++i)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(labels[i]));
    SendMessageA(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

}  // namespace

bool platformQuerySetupScreen(SetupScreen* out) {
    // Comes before the measurements, as Windows would otherwise report scaled values to the
    // process on a high-DPI screen.
    SetProcessDPIAware();
    HDC screen = GetDC(nullptr);
    out->dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    out->width = GetSystemMetrics(SM_CXSCREEN);
    out->height = GetSystemMetrics(SM_CYSCREEN);
    RECT desktop;
    GetClientRect(GetDesktopWindow(), &desktop);
    out->desktopWidth = desktop.right - desktop.left;
    out->desktopHeight = desktop.bottom - desktop.top;
    return true;
}

SetupOutcome platformRunSetupWindow(const SetupContents& contents, SetupSelection* out) {
    SetupRun run;
    run.out = out;
    // Set before any window exists, since setupProc is already called while CreateWindowExA is
    // running.
    gRun = &run;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    out->instance = instance;

    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = setupProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(5));  // the menu colour
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);

    const SetupLayout& layout = contents.layout;
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    RECT r{layout.clientLeft, layout.clientTop, layout.clientLeft + layout.clientWidth,
           layout.clientTop + layout.clientHeight};
    // The layout gives the client area; this grows the rectangle by caption and borders, so the
    // controls get exactly the computed space. The style must match the one used to create the
    // window.
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_APPWINDOW);
    run.window = CreateWindowExA(WS_EX_APPWINDOW, kClassName, "Vey - Noctil, by Zorvan", style,
                                 r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                                 nullptr, instance, nullptr);

    // The message font of the system, structure size without later additions.
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = 344;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    run.font = CreateFontIndirectA(&metrics.lfMessageFont);
    SendMessageA(run.window, WM_SETFONT, reinterpret_cast<WPARAM>(run.font), TRUE);

    for (const SetupControl& c : layout.controls) {
        HWND w = createControl(c, instance);
        // Child controls do not inherit the window's font, so each one is told separately.
        SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(run.font), TRUE);
        run.controls[c.id - 1] = w;
        if (c.id == kResolutionComboId)
            fillCombo(w, contents.resolutionLabels, contents.resolutionCount, contents.resolutionSelected);
        else if (c.id == kAspectComboId)
            fillCombo(w, contents.aspectLabels, contents.aspectCount, contents.aspectSelected);
        else if (c.id == kQualityComboId)
            fillCombo(w, contents.qualityLabels, contents.qualityCount, contents.qualitySelected);
        else if (c.id == kFullscreenCheckId)
            SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
    }
    // The handles go out before the loop starts, so they are filled in for a declined run too; the
    // selection itself is written in startShow.
    out->window = run.window;
    out->font = run.font;
    out->resolutionCombo = control(kResolutionComboId);
    out->aspectCombo = control(kAspectComboId);
    out->qualityCombo = control(kQualityComboId);
    out->fullscreenCheck = control(kFullscreenCheckId);
    out->startButton = control(kStartButtonId);

    ShowWindow(run.window, SW_SHOW);
    UpdateWindow(run.window);
    SetFocus(control(kStartButtonId));

    MSG msg;
    // GetMessageA returns 0 for the quit message and -1 on error, and the comparison ends the loop
    // for both.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The run is about to leave scope, so the global must not keep pointing at it.
    gRun = nullptr;
    return run.accepted ? SetupOutcome::Accepted : SetupOutcome::Declined;
}
