#pragma once

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// Keeps the screen from dimming and locking while enabled: an idle
// inhibition of the application, which the desktop's session manager (or
// its portal) grants. Where none answers, enabling fails and says so.
class WakeLockPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);
    ~WakeLockPlugin() override;

  private:
    explicit WakeLockPlugin(engine::PluginRegistrar& registrar);
    engine::Future<nlohmann::json> handle(const std::string& method,
                                          const nlohmann::json& arguments);
    void release();

    // The registrar's view, whose window's application inhibits.
    Gtk::Widget& view_;
    // The inhibition's cookie while enabled, 0 otherwise, and the
    // application (a GtkApplication, held) that granted it.
    unsigned int cookie_ = 0;
    void* application_ = nullptr;
};

}  // namespace corvane::plugins
