/*
 * Turns the viewer's command line into ViewerOptions, and those into the LaunchSettings the setup
 * dialog would otherwise fill. Each argument is offered to the common parser first and tried as a
 * viewer option only if that one does not know it. Conflicts and defaults are settled after the
 * last argument, so the order of options does not matter. viewerLaunchSettings then fits the
 * result to the monitor, and expects options that parsed without error.
 */
#include "shell/viewer_options.h"

namespace {

const char kViewerOwnOptions[] =
    "  --start MS            show time to begin at (default 0)\n"
    "  --fullscreen          cover the monitor (render size: the monitor's, or --size)\n"
    "  --loop-shot           repeat the shot that holds the time (L toggles)\n"
    "  --hud                 show the read-out from the start (H toggles)\n";

const char kViewerKeys[] =
    "Without options noctil opens its setup window and plays the show. Any option starts the\n"
    "viewer instead: no setup window, and these keys while it plays:\n"
    "  Space                 pause and resume (picture and sound)\n"
    "  Left, Right           5 s back and on (with Shift: 1 s)\n"
    "  Page Up, Page Down    start of the previous and the next shot\n"
    "  Home                  back to 0\n"
    "  , and .               one frame (1/60 s) back and on, paused\n"
    "  L                     loop the current shot on and off\n"
    "  H                     the read-out (time, shot, scene, frame rate, CPU time) on and off\n"
    "  Escape                end (at the show's end the last frame stays; Space starts over)\n"
    "The sound joins in once the soundtrack, rendered from the start while the show loads and\n"
    "plays, has reached the play position.\n";

}  // namespace

std::string viewerUsage() { return commandLineUsage("noctil", kViewerOwnOptions) + kViewerKeys; }

ParseResult parseViewerOptions(int argc, const char* const* argv, ViewerOptions* o,
                               std::string* error) {
    bool haveWindow = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Null when the option is the last argument; the parsers it is handed to must cope with a
        // missing value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        switch (parseCommonOption(opt, value, o, error)) {
            case OptionMatch::Help: return ParseResult::Help;
            case OptionMatch::Version: return ParseResult::Version;
            case OptionMatch::Error: return ParseResult::Error;
            case OptionMatch::TookValue:
                // Remembered here because the clash with --fullscreen can only be judged once all
                // arguments are read.
                haveWindow = haveWindow || opt == "--window";
                // Steps over the value, so that it is not taken for an option itself.
                ++i;
                continue;
            // Leaves only the switch; the viewer's own options are tried below.
            case OptionMatch::NotCommon: break;
        }
        if (opt == "--start") {
            if (!parseShowTime(value, &o->start)) {
                *error = badValueMessage(opt, value, "expected a show time 0-235000");
                return ParseResult::Error;
            }
            ++i;
        } else if (opt == "--fullscreen") {
            o->fullscreen = true;
        } else if (opt == "--loop-shot") {
            o->loopShot = true;
        } else if (opt == "--hud") {
            o->hud = true;
        } else {
            *error = opt + ": unknown option";
            return ParseResult::Error;
        }
    }
    if (haveWindow && o->fullscreen) {
        *error = "give either --window or --fullscreen";
        return ParseResult::Error;
    }
    // Reached only when every argument was accepted; Help, Version and errors return before it.
    finishCommonOptions(o);
    return ParseResult::Ok;
}

void viewerLaunchSettings(const ViewerOptions& o, const MonitorInfo& monitor, LaunchSettings* s) {
    s->accepted = 1;
    s->dpi = monitor.dpi;
    s->quality = o.quality;
    s->width = o.width;
    s->height = o.height;
    // The size on screen, as opposed to the render size in s->width and s->height. The branches
    // below adjust it, and the aspect ratio is taken from it at the end.
    int presentedWidth = o.windowWidth, presentedHeight = o.windowHeight;
    if (o.fullscreen) {
        if (!o.haveSize) {
            s->width = monitor.width;
            s->height = monitor.height;
        }
        s->fullscreen = 1;
        s->monitorLeft = monitor.left;
        s->monitorTop = monitor.top;
        s->monitorWidth = monitor.width;
        s->monitorHeight = monitor.height;
        presentedWidth = monitor.width;
        presentedHeight = monitor.height;
    } else if (presentedWidth != o.width || presentedHeight != o.height) {
        // The show presents at another size only in full screen: a "monitor" of the presented
        // size, centred on the real one.
        s->fullscreen = 1;
        // With 1280 x 720 rendered into a 1920 x 1080 window on a 2560 x 1440 monitor at 0, 0, the
        // rectangle starts at 320, 180. displayConfigFromSettings takes the window size from this
        // rectangle because fullscreen is 1. A window larger than the monitor gets a negative
        // offset and hangs over on both sides.
        s->monitorLeft = monitor.left + ((monitor.width - presentedWidth) >> 1);
        s->monitorTop = monitor.top + ((monitor.height - presentedHeight) >> 1);
        s->monitorWidth = presentedWidth;
        s->monitorHeight = presentedHeight;
    } else {
        // Render and window size agree, so the window size comes from width and height and the
        // rectangle stays the real monitor's.
        s->fullscreen = 0;
        s->monitorLeft = monitor.left;
        s->monitorTop = monitor.top;
        s->monitorWidth = monitor.width;
        s->monitorHeight = monitor.height;
    }
    // Rendering 1280 x 720 onto a 1920 x 1200 monitor gives 1.6, not 1.78, so shapes keep their
    // proportions once the picture is stretched.
    s->aspectRatio = float(presentedWidth) / float(presentedHeight);
}
