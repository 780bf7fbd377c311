// The setup window on Linux: a GTK 3 window with the same labels, combos, preselections and
// button as the native one. The toolkit's own keyboard handling stays.
#include <gtk/gtk.h>

#include "platform/setup_window.h"

namespace {

// State shared by platformRunSetupWindow and the button handler. It lives on the stack of the
// former, which is enough because the main loop runs inside that call.
struct SetupRun {
    GtkWidget* window = nullptr;
    GtkWidget* widgets[kSetupControlCount] = {};
    SetupSelection* out = nullptr;
    bool accepted = false;
};

// Ids start at 1 and slots at 0, so the start button with id 8 is widgets[7].
GtkWidget* widgetWithId(SetupRun* run, int id) { return run->widgets[id - 1]; }

// Reads the whole choice while the widgets still exist, then destroys the window, which ends the
// main loop through onDestroy.
void onStart(GtkButton*, gpointer user) {
    auto* run = static_cast<SetupRun*>(user);
    SetupSelection* out = run->out;
    // The combos report the index of the chosen row, or -1 when no row is active.
    out->resolution = gtk_combo_box_get_active(GTK_COMBO_BOX(widgetWithId(run, kResolutionComboId)));
    out->aspect = gtk_combo_box_get_active(GTK_COMBO_BOX(widgetWithId(run, kAspectComboId)));
    out->quality = gtk_combo_box_get_active(GTK_COMBO_BOX(widgetWithId(run, kQualityComboId)));
    out->fullscreen =
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgetWithId(run, kFullscreenCheckId)));
    // The monitor that holds the window now, so a window dragged to another screen starts there.
    GdkDisplay* display = gtk_widget_get_display(run->window);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(run->window));
    // GDK may know no primary monitor, as on Wayland, so the first one is the last resort. With no
    // monitor at all the rectangle stays zero and the scale 1.
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle r{0, 0, 0, 0};
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &r);
    // GDK reports geometry in application pixels, and the scale factor turns them into device
    // pixels: 1920 x 1080 at scale 2 becomes 3840 x 2160.
    const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    out->monitorLeft = r.x * scale;
    out->monitorTop = r.y * scale;
    out->monitorWidth = r.width * scale;
    out->monitorHeight = r.height * scale;
    out->window = run->window;
    out->resolutionCombo = widgetWithId(run, kResolutionComboId);
    out->aspectCombo = widgetWithId(run, kAspectComboId);
    out->qualityCombo = widgetWithId(run, kQualityComboId);
    out->fullscreenCheck = widgetWithId(run, kFullscreenCheckId);
    out->startButton = widgetWithId(run, kStartButtonId);
    // Set on this path alone; closing the window leaves it false, and the run then reports
    // Declined.
    run->accepted = true;
    // Emits "destroy" and takes the child widgets down too, so everything read from them has to be
    // read above.
    gtk_widget_destroy(run->window);
}

// Both the start button and the close box end here, which is what lets gtk_main return.
void onDestroy(GtkWidget*, gpointer) { gtk_main_quit(); }

// Rows are appended in label order, so the index read back later by onStart is also the index into
// labels.
void fillCombo(GtkWidget* combo, const char* const* labels, int count, int selected) {
    for (int i = 0; i < count; ++i)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), labels[i]);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selected);
}

// Initialises GTK at most once and remembers the result, so the query and the window can each call
// it, in either order. A failed first try is final for the process.
bool initToolkit() {
    static int state = 0;  // 0 not tried, 1 ready, 2 no display
    if (state == 0) {
        // Keep the C locale: a changed locale makes SDL store the show window's title as
        // UTF-8 text, which window tools that read the plain title no longer find.
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    }
    return state == 1;
}

}  // namespace

// Fills *out in full or returns false with it untouched, since the checks that can fail all come
// before the first write.
bool platformQuerySetupScreen(SetupScreen* out) {
    if (!initToolkit()) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return false;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return false;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    out->width = r.width * scale;
    out->height = r.height * scale;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    // The desktop spans every monitor; GTK reports it through the root window.
    GdkWindow* root = gdk_screen_get_root_window(screen);
    out->desktopWidth = gdk_window_get_width(root);
    out->desktopHeight = gdk_window_get_height(root);
    const double resolution = gdk_screen_get_resolution(screen);
    // GDK gives -1 when no resolution is set, hence the fallback of 96. Otherwise adding 0.5
    // rounds to the nearest whole number: 119.7 becomes 120.
    out->dpi = resolution > 0 ? int(resolution + 0.5) : 96;
    return true;
}

// Builds the window from the computed layout, then runs a nested main loop until the window is
// destroyed. The caller's *out receives the selection in onStart, so a declined run leaves it as
// it was.
SetupOutcome platformRunSetupWindow(const SetupContents& contents, SetupSelection* out) {
    if (!initToolkit()) return SetupOutcome::NoDisplay;
    SetupRun run;
    run.out = out;
    const SetupLayout& layout = contents.layout;

    run.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(run.window), "Vey - Noctil, by Zorvan");
    gtk_window_set_resizable(GTK_WINDOW(run.window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(run.window), layout.clientWidth, layout.clientHeight);
    // The default size is just a starting hint, and a window that cannot be resized shrinks to
    // what its content asks for; the size request holds it at the layout's size.
    gtk_widget_set_size_request(run.window, layout.clientWidth, layout.clientHeight);
    gtk_window_move(GTK_WINDOW(run.window), layout.clientLeft, layout.clientTop);
    g_signal_connect(run.window, "destroy", G_CALLBACK(onDestroy), nullptr);

    // The rows are one margin apart, as in the native window: keep the combos that tall.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, "combobox button { min-height: 0; padding-top: 1px; padding-bottom: 1px; }", -1, nullptr);
    // Installed for the whole screen, not just this window, so the rule reaches any other combo
    // box this process shows there.
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(run.window),
                                              GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so the local one can be dropped.
    g_object_unref(css);

    // A fixed container places children at explicit coordinates, which the layout already
    // supplies.
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(run.window), fixed);

    for (const SetupControl& c : layout.controls) {
        GtkWidget* w = nullptr;
        switch (c.kind) {
            case SetupControlKind::Label:
                w = gtk_label_new(c.text);
                // Aligns the text to the right edge of the requested width, next to its combo.
                gtk_label_set_xalign(GTK_LABEL(w), 1.0f);
                gtk_widget_set_size_request(w, c.width, -1);
                break;
            case SetupControlKind::Combo:
                w = gtk_combo_box_text_new();
                // The native combo's height includes its drop-down list; here only the width counts.
                gtk_widget_set_size_request(w, c.width, -1);
                // Any combo that is neither resolution nor aspect gets the quality labels, so a
                // new combo needs its own branch here.
                if (c.id == kResolutionComboId)
                    fillCombo(w, contents.resolutionLabels, contents.resolutionCount, contents.resolutionSelected);
                else if (c.id == kAspectComboId)
                    fillCombo(w, contents.aspectLabels, contents.aspectCount, contents.aspectSelected);
                else
                    fillCombo(w, contents.qualityLabels, contents.qualityCount, contents.qualitySelected);
                break;
            case SetupControlKind::Check:
                w = gtk_check_button_new_with_label(c.text);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
                gtk_widget_set_size_request(w, c.width, c.height);
                break;
            case SetupControlKind::Button:
                w = gtk_button_new_with_label(c.text);
                gtk_widget_set_size_request(w, c.width, c.height);
                // The handler gets the address of the local run, valid because gtk_main below
                // returns before run goes out of scope.
                g_signal_connect(w, "clicked", G_CALLBACK(onStart), &run);
                break;
        }
        gtk_fixed_put(GTK_FIXED(fixed), w, c.x, c.y);
        // Later lookups go by id, so ids in the layout must stay within 1 to kSetupControlCount.
        run.widgets[c.id - 1] = w;
    }

    gtk_widget_show_all(run.window);
    // Focus on the start button lets the keyboard accept the preselected values at once.
    gtk_window_set_focus(GTK_WINDOW(run.window), widgetWithId(&run, kStartButtonId));
    gtk_window_present(GTK_WINDOW(run.window));
    gtk_main();
    // Let the toolkit finish unmapping before the show's own window opens.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return run.accepted ? SetupOutcome::Accepted : SetupOutcome::Declined;
}
