#pragma once

#include <memory>
#include <string>

#include "event_loop.h"
#include "plugin_messenger.h"

namespace Gtk {
class Widget;
}

namespace corvane::engine {

// A platform plugin: lives as long as the view it was registered with.
class Plugin {
  public:
    virtual ~Plugin() = default;
};

// What one plugin gets to register itself: the channels, the view it serves
// and a place to keep itself.
class PluginRegistrar {
  public:
    virtual ~PluginRegistrar() = default;
    virtual PluginMessenger& messenger() = 0;
    // The engine's view; its root is the window.
    virtual Gtk::Widget& view() = 0;
    virtual EventLoop& loop() = 0;
    // Keeps `plugin` alive for as long as the view lives.
    virtual void addPlugin(std::unique_ptr<Plugin> plugin) = 0;
};

// Hands out one registrar per plugin key (the plugin's class name).
class PluginRegistry {
  public:
    virtual ~PluginRegistry() = default;
    virtual PluginRegistrar& registrarForPlugin(const std::string& pluginKey) = 0;
};

}  // namespace corvane::engine
