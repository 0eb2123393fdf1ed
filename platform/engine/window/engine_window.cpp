/*
 * Keeps the window reusable across closing: a close request only hides it, and showing it again
 * first restores its place in the application.
 */
#include "engine_window.h"

#include "engine_application.h"

namespace corvane::engine {

EngineWindow::EngineWindow(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::ApplicationWindow(object) {}

void EngineWindow::order() { present(); }

void EngineWindow::belongTo(EngineApplication& application) {
    application_ = &application;
    gtk_application_add_window(application.gobj(), GTK_WINDOW(gobj()));
}

void EngineWindow::on_show() {
    // Does nothing before belongTo, or while GTK still lists the window under an application.
    if (application_ != nullptr && gtk_window_get_application(GTK_WINDOW(gobj())) == nullptr) {
        gtk_application_add_window(application_->gobj(), GTK_WINDOW(gobj()));
    }
    Gtk::ApplicationWindow::on_show();
}

bool EngineWindow::on_close_request() {
    set_visible(false);
    // Handled: GTK would destroy the window, and with it the running app.
    return true;
}

}  // namespace corvane::engine
