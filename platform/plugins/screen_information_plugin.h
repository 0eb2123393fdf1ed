#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// The monitors of the view's display, and which of them shows the window;
// sent again as an event whenever monitors come or go or the window enters
// or leaves one.
class ScreenInformationPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);
    ~ScreenInformationPlugin() override;

  private:
    explicit ScreenInformationPlugin(engine::PluginRegistrar& registrar);
    // {"monitors": [{"connector", "manufacturer", "model" (text or null),
    //  "x", "y", "width", "height" (logical pixels), "scale",
    //  "refreshRate" (Hz, 0 when unknown), "widthMm", "heightMm",
    //  "showsWindow": bool}]}
    nlohmann::json screens() const;
    void watchWindow();
    static void onChange(void* self);

    engine::PluginRegistrar& registrar_;
    // The view's window (a GtkWidget), null once it has gone.
    void* window_ = nullptr;
    // The signals watched, on the display's monitor list and the window's
    // surface.
    void* monitors_ = nullptr;
    unsigned long monitorsHandler_ = 0;
    void* surface_ = nullptr;
};

}  // namespace corvane::plugins
