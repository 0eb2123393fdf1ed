#pragma once

#include "platform/engine/window/engine_window.h"
#include "platform/engine/window/view_controller.h"

namespace corvane::host {

// The main window, made from the interface description (main_window.ui). It
// hosts the engine's view controller, in which the engine runs the App
// library, keeps the size the description gives it, and stays hidden after
// its first ordering until the UI side shows it.
// The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
class MainGlintWindow final : public engine::EngineWindow {
  public:
    MainGlintWindow(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder);

    void awakeFromNib() override;
    void order() override;

    engine::ViewController* viewController() const { return viewController_; }

  private:
    // The engine's view, the window's content; owned by the window.
    engine::ViewController* viewController_ = nullptr;
};

}  // namespace corvane::host
