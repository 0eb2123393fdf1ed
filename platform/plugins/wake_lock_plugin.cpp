/*
 * Keeps the session from going idle while the lock is enabled. enable takes an inhibit cookie from
 * the GTK application that owns the view's window; disable and the destructor both give it back
 * through release(). cookie_ and application_ go together: a cookie of 0 means no lock and no
 * application held.
 */
#include "wake_lock_plugin.h"

#include <gtk/gtk.h>
#include <gtkmm/root.h>
#include <gtkmm/widget.h>

#include <memory>
#include <stdexcept>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

GtkWindow* windowOf(Gtk::Widget& view) {
    auto* root = view.get_root();
    // A root need not be a GtkWindow. A view without one gives null here, and enable then fails
    // with a reason.
    return root != nullptr && GTK_IS_WINDOW(root->gobj()) ? GTK_WINDOW(root->gobj()) : nullptr;
}

GtkApplication* applicationOf(Gtk::Widget& view) {
    GtkWindow* window = windowOf(view);
    return window != nullptr ? gtk_window_get_application(window) : nullptr;
}

}  // namespace

void WakeLockPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<WakeLockPlugin>(new WakeLockPlugin(registrar));
    registrar.messenger().setMethodCallHandler(
        channels::kWakeLock,
        [self = plugin.get()](const std::string& method, const nlohmann::json& arguments) {
            return self->handle(method, arguments);
        });
    registrar.addPlugin(std::move(plugin));
}

WakeLockPlugin::WakeLockPlugin(engine::PluginRegistrar& registrar) : view_(registrar.view()) {}

WakeLockPlugin::~WakeLockPlugin() { release(); }

engine::Future<nlohmann::json> WakeLockPlugin::handle(const std::string& method,
                                                      const nlohmann::json&) {
    if (method == "isEnabled") return engine::answered(cookie_ != 0);
    if (method == "disable") {
        release();
        return engine::answered();
    }
    if (method != "enable") {
        return engine::failed(
            std::make_exception_ptr(engine::MethodNotImplemented(channels::kWakeLock, method)));
    }
    // A second enable takes no second cookie, so one disable is enough however often enable was
    // called.
    if (cookie_ != 0) return engine::answered();
    GtkApplication* application = applicationOf(view_);
    if (application == nullptr) {
        throw std::runtime_error(
            "The wake lock is not available: the view is in no application's window");
    }
    // GTK answers 0 when the request fails, so a failure cannot be mistaken for a held lock.
    cookie_ = gtk_application_inhibit(application, windowOf(view_), GTK_APPLICATION_INHIBIT_IDLE,
                                      "The app keeps the screen on");
    // Held so that release() can still reach the application after the view has left its window.
    if (cookie_ != 0) application_ = g_object_ref(application);
    if (cookie_ == 0) {
        throw std::runtime_error(
            "The wake lock is not available: no session manager or desktop portal on this machine "
            "granted it");
    }
    return engine::answered();
}

void WakeLockPlugin::release() {
    // Makes a repeated disable, or destruction without a lock, do nothing.
    if (cookie_ == 0) return;
    // The application that granted it, not the view's: the view may be
    // going already.
    auto* application = static_cast<GtkApplication*>(application_);
    gtk_application_uninhibit(application, cookie_);
    g_object_unref(application);
    application_ = nullptr;
    cookie_ = 0;
}

}  // namespace corvane::plugins
