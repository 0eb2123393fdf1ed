#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/builder.h>

namespace corvane::engine {

class EngineApplication;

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
    // The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
    virtual void awakeFromNib() {}

    // Brings the window to the front; the application orders its main
    // window once, when it is activated.
    virtual void order();

    // Makes the window the application's for good: gtkmm takes a hidden
    // window out of its application, and this window is hidden at launch
    // and whenever it is closed; each time it is shown it goes back in.
    void belongTo(EngineApplication& application);
    EngineApplication* engineApplication() const { return application_; }

  protected:
    bool on_close_request() override;
    void on_show() override;

  private:
    // The application the window belongs to; null until `belongTo`.
    EngineApplication* application_ = nullptr;
};

}  // namespace corvane::engine
