/*
 * Reports the monitors of the view's display as JSON, on request and as an event when something
 * changes. The constructor watches the display's monitor list at once and the window's surface as
 * soon as it is realised; signals from both reach onChange(), which sends the result of screens().
 * Each report is built afresh from GDK, so no cached list can go stale. window_ turns null when
 * the window goes, and it is checked before the window is touched.
 */
#include "screen_information_plugin.h"

#include <gtk/gtk.h>
#include <gtkmm/root.h>
#include <gtkmm/widget.h>

#include <memory>
#include <stdexcept>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

// GDK gives null for a name it does not know. JSON text cannot be built from a null pointer, so it
// becomes a JSON null.
nlohmann::json textOrNull(const char* text) {
    return text != nullptr ? nlohmann::json(text) : nlohmann::json(nullptr);
}

GtkWidget* windowOf(Gtk::Widget& view) {
    auto* root = view.get_root();
    return root != nullptr ? GTK_WIDGET(root->gobj()) : GTK_WIDGET(view.gobj());
}

}  // namespace

void ScreenInformationPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<ScreenInformationPlugin>(new ScreenInformationPlugin(registrar));
    registrar.messenger().setMethodCallHandler(
        channels::kScreenInformation,
        [self = plugin.get()](const std::string& method,
                              const nlohmann::json&) -> engine::Future<nlohmann::json> {
            if (method == "screens") return engine::answered(self->screens());
            return engine::failed(std::make_exception_ptr(
                engine::MethodNotImplemented(channels::kScreenInformation, method)));
        });
    registrar.addPlugin(std::move(plugin));
}

ScreenInformationPlugin::ScreenInformationPlugin(engine::PluginRegistrar& registrar)
    : registrar_(registrar) {
    GtkWidget* window = windowOf(registrar.view());
    window_ = window;
    // GObject sets window_ to null when the window goes, so the plugin needs no reference that
    // would keep the window alive.
    g_object_add_weak_pointer(G_OBJECT(window), &window_);
    GListModel* monitors = gdk_display_get_monitors(gtk_widget_get_display(window));
    monitors_ = g_object_ref(monitors);
    monitorsHandler_ = g_signal_connect_swapped(
        monitors, "items-changed", G_CALLBACK(&ScreenInformationPlugin::onChange), this);
    // The window's surface exists once it is realised.
    g_signal_connect_swapped(
        window, "realize", G_CALLBACK(+[](ScreenInformationPlugin* self) { self->watchWindow(); }),
        this);
    // A window realised before this point sends no signal for it any more, so its surface is taken
    // up here.
    if (gtk_widget_get_realized(window)) watchWindow();
}

ScreenInformationPlugin::~ScreenInformationPlugin() {
    g_signal_handler_disconnect(monitors_, monitorsHandler_);
    g_object_unref(monitors_);
    // The window (and the view in it) may be going already.
    if (window_ != nullptr) {
        // Removes the realize handler, which would otherwise call a destroyed plugin. The weak
        // pointer goes too, or GObject would later write null into freed memory.
        g_signal_handlers_disconnect_by_data(window_, this);
        g_object_remove_weak_pointer(G_OBJECT(window_), &window_);
    }
    if (surface_ != nullptr) {
        g_signal_handlers_disconnect_by_data(surface_, this);
        g_object_unref(surface_);
    }
}

void ScreenInformationPlugin::watchWindow() {
    if (window_ == nullptr) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    // A window realised again has a new surface, and the watch moves over to it. The same surface
    // is skipped, so that one change is not sent twice.
    if (surface == nullptr || surface == surface_) return;
    if (surface_ != nullptr) {
        g_signal_handlers_disconnect_by_data(surface_, this);
        g_object_unref(surface_);
    }
    // The reference keeps the surface object valid for disconnecting even after the window has let
    // go of it.
    surface_ = g_object_ref(surface);
    g_signal_connect_swapped(surface, "enter-monitor",
                             G_CALLBACK(&ScreenInformationPlugin::onChange), this);
    g_signal_connect_swapped(surface, "leave-monitor",
                             G_CALLBACK(&ScreenInformationPlugin::onChange), this);
}

nlohmann::json ScreenInformationPlugin::screens() const {
    if (window_ == nullptr)
        throw std::runtime_error("The screens are not known: the window has gone");
    auto* window = static_cast<GtkWidget*>(window_);
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // An unmapped window is on no monitor: shown stays null and showsWindow is false in each
    // entry.
    GdkMonitor* shown = surface != nullptr && gtk_widget_get_mapped(window)
                            ? gdk_display_get_monitor_at_surface(display, surface)
                            : nullptr;
    nlohmann::json monitors = nlohmann::json::array();
    GListModel* list = gdk_display_get_monitors(display);
    for (guint index = 0; index < g_list_model_get_n_items(list); ++index) {
        // Returns a new reference, given back at the end of each turn.
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, index));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // GDK counts the refresh rate in millihertz: 59940 becomes 59.94.
        monitors.push_back({{"connector", textOrNull(gdk_monitor_get_connector(monitor))},
                            {"manufacturer", textOrNull(gdk_monitor_get_manufacturer(monitor))},
                            {"model", textOrNull(gdk_monitor_get_model(monitor))},
                            {"x", area.x},
                            {"y", area.y},
                            {"width", area.width},
                            {"height", area.height},
                            {"scale", gdk_monitor_get_scale_factor(monitor)},
                            {"refreshRate", gdk_monitor_get_refresh_rate(monitor) / 1000.0},
                            {"widthMm", gdk_monitor_get_width_mm(monitor)},
                            {"heightMm", gdk_monitor_get_height_mm(monitor)},
                            {"showsWindow", monitor == shown}});
        g_object_unref(monitor);
    }
    return {{"monitors", std::move(monitors)}};
}

void ScreenInformationPlugin::onChange(void* self) {
    auto& plugin = *static_cast<ScreenInformationPlugin*>(self);
    // screens() would throw here, and an exception must not pass through GLib's C signal code.
    if (plugin.window_ == nullptr) return;
    plugin.registrar_.messenger().sendEvent(channels::kScreenInformation, plugin.screens());
}

}  // namespace corvane::plugins
