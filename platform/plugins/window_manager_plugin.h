#pragma once

#include <gtkmm/window.h>

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// Shows, hides, focuses and restores the view's window for the UI side, and
// keeps the window hidden after the first time the application orders it
// (the UI side shows it once it is ready).
class WindowManagerPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

    // The hide-at-launch step: the first call for a window makes it
    // invisible and marks the window as handled; later calls do nothing.
    static void hideAtLaunch(Gtk::Window& window);

  private:
    explicit WindowManagerPlugin(engine::PluginRegistrar& registrar);
    engine::Future<nlohmann::json> handle(const std::string& method,
                                          const nlohmann::json& arguments);
    Gtk::Window& window() const;

    // The registrar's view, whose root is the managed window.
    Gtk::Widget& view_;
};

}  // namespace corvane::plugins
