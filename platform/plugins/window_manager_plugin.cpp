/*
 * Turns the UI side's method calls into GTK operations on the window that holds the registrar's
 * view. Registration ties a channel handler to the plugin, then hands the plugin to the registrar.
 * Each call finds the window anew from the view's root, matches the method name and returns a
 * future with the answer or the failure. The launch-time hiding and the "show" method share a mark
 * stored on the window object itself, so the hiding step needs no plugin instance.
 */
#include "window_manager_plugin.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

// Marks a window whose launch-time hiding has run, on the window itself.
constexpr const char* kHiddenAtLaunchKey = "corvane-hidden-at-launch";

// The state belongs to the window's GDK surface, which exists only once the window is realised. An
// unrealised window therefore has none of the flags, and "isMinimized" answers false for it.
bool toplevelStateHas(Gtk::Window& window, GdkToplevelState flag) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & flag) != 0;
}

}  // namespace

void WindowManagerPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<WindowManagerPlugin>(new WindowManagerPlugin(registrar));
    registrar.messenger().setMethodCallHandler(
        channels::kWindowManager,
        [self = plugin.get()](const std::string& method, const nlohmann::json& arguments) {
            return self->handle(method, arguments);
        });
    // The handler holds a plain pointer, so the plugin must live as long as the channel can call
    // it; from here the registrar owns it.
    registrar.addPlugin(std::move(plugin));
}

void WindowManagerPlugin::hideAtLaunch(Gtk::Window& window) {
    GObject* object = G_OBJECT(window.gobj());
    if (g_object_get_data(object, kHiddenAtLaunchKey) != nullptr) return;
    g_object_set_data(object, kHiddenAtLaunchKey, GINT_TO_POINTER(1));
    window.set_visible(false);
}

WindowManagerPlugin::WindowManagerPlugin(engine::PluginRegistrar& registrar)
    : view_(registrar.view()) {}

Gtk::Window& WindowManagerPlugin::window() const {
    // A view outside any widget tree has a null root, which the cast passes on as null, so one
    // check covers both a missing root and a root that is not a window.
    auto* window = dynamic_cast<Gtk::Window*>(view_.get_root());
    if (window == nullptr) throw std::runtime_error("The view is not in a window");
    return *window;
}

engine::Future<nlohmann::json> WindowManagerPlugin::handle(const std::string& method,
                                                           const nlohmann::json& arguments) {
    // Looked up before the name is matched, so each method, even "ensureInitialized", needs the
    // view to be in a window.
    Gtk::Window& managed = window();
    if (method == "ensureInitialized") return engine::answered();
    if (method == "waitUntilReadyToShow") {
        // The window exists and has its content once the view is in it; a
        // hidden window is realised first, so showing it later draws at once.
        if (!managed.get_realized()) gtk_widget_realize(GTK_WIDGET(managed.gobj()));
        return engine::answered();
    }
    if (method == "isFullScreen")
        return engine::answered(static_cast<bool>(managed.is_fullscreen()));
    if (method == "setFullScreen") {
        // A missing key counts as false and leaves full screen; a value that is not a boolean
        // makes value() throw.
        if (arguments.value("isFullScreen", false)) {
            managed.fullscreen();
        } else {
            managed.unfullscreen();
        }
        return engine::answered();
    }
    if (method == "isMaximized") return engine::answered(static_cast<bool>(managed.is_maximized()));
    if (method == "unmaximize") {
        managed.unmaximize();
        return engine::answered();
    }
    if (method == "isMinimized")
        return engine::answered(toplevelStateHas(managed, GDK_TOPLEVEL_STATE_MINIMIZED));
    if (method == "restore") {
        managed.unminimize();
        return engine::answered();
    }
    if (method == "isVisible") return engine::answered(static_cast<bool>(managed.get_visible()));
    if (method == "show") {
        // A window shown by the UI side is past its launch; ordering it
        // again must not hide it.
        g_object_set_data(G_OBJECT(managed.gobj()), kHiddenAtLaunchKey, GINT_TO_POINTER(1));
        managed.set_visible(true);
        return engine::answered();
    }
    if (method == "hide") {
        managed.set_visible(false);
        return engine::answered();
    }
    if (method == "focus") {
        managed.present();
        return engine::answered();
    }
    return engine::failed(
        std::make_exception_ptr(engine::MethodNotImplemented(channels::kWindowManager, method)));
}

}  // namespace corvane::plugins
