#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/builder.h>

namespace corvane::engine {

// The window base of the engine's application, built from an interface
// description (a GtkBuilder file). Main thread only.
//
// A closed window is hidden, not destroyed: the view it hosts and the App
// library running in it stay, as the application itself does.
class EngineWindow : public Gtk::ApplicationWindow {
public:
    EngineWindow(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder);

    // Runs once the interface description has made the window, before it is
    // first shown: subclasses install their content here.
    virtual void awakeFromNib() {}

    // Brings the window to the front; the application orders its main
    // window once, when it is activated.
    virtual void order();

protected:
    bool on_close_request() override;
};

}  // namespace corvane::engine
