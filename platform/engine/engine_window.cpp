#include "engine_window.h"

namespace corvane::engine {

EngineWindow::EngineWindow(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::ApplicationWindow(object) {}

void EngineWindow::order() { present(); }

bool EngineWindow::on_close_request() {
    set_visible(false);
    // Handled: GTK would destroy the window, and with it the running app.
    return true;
}

}  // namespace corvane::engine
