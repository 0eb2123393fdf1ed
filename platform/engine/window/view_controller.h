#pragma once

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/app_library.h"
#include "platform/engine/app_view.h"
#include "platform/engine/glib_event_loop.h"
#include "platform/engine/plugin_messenger.h"
#include "platform/engine/plugin_registry.h"

namespace corvane::engine {

// The UI engine's view controller: the widget a window shows, in which the
// engine runs the App library, and the registry of the platform plugins
// that serve it. Main (UI) thread only.
//
// Lifecycle trap: the App library starts on the loop's next turn after the
// controller is made, not in the constructor, so that the window can
// install the controller and register every plugin first; the library's
// first calls reach registered plugins only.
class ViewController : public Gtk::Widget, public PluginRegistry, public AppView {
  public:
    ViewController();
    ~ViewController() override;

    // PluginRegistry: one registrar per key, kept in registration order.
    PluginRegistrar& registrarForPlugin(const std::string& pluginKey) override;
    // Keys in the order they were first asked for.
    std::vector<std::string> registeredPluginKeys() const;

    // AppView.
    void runApp(Gtk::Widget* root) override;
    PluginMessenger& messenger() override { return messenger_; }

    EventLoop& loop() { return loop_; }

  private:
    class Registrar;

    // Loads and runs the App library of the window's application.
    void startEngine();

    // The UI thread's loop; GTK shares its context.
    GlibEventLoop loop_;
    // Channels between the App library and the plugins.
    PluginMessenger messenger_;
    // Registrars by key, with the order of first request beside them.
    std::map<std::string, std::unique_ptr<Registrar>> registrars_;
    std::vector<std::string> registrationOrder_;
    // What the library is given; kept for as long as it runs.
    std::optional<AppHost> host_;
};

}  // namespace corvane::engine
