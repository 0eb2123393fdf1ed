#pragma once

#include <memory>

#include "platform/engine/plugin_registry.h"

// The plugin kinds this system registers but never calls (the web view
// component is used directly by the web view extension). On this platform
// each one registers and does nothing more: it opens no channel, so a call
// to it fails as not implemented.
namespace corvane::plugins {

template <typename Kind>
class InertPlugin : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar) {
        registrar.addPlugin(std::make_unique<Kind>());
    }
};

class WebViewPlugin final : public InertPlugin<WebViewPlugin> {};

}  // namespace corvane::plugins
