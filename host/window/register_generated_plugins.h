#pragma once

#include "platform/engine/plugin_registry.h"

namespace corvane::host {

// Registers the platform plugins the UI side uses with the engine's
// registry, each under its class name, in this order: battery status,
// network connectivity, device information, file picker, package
// information, pasteboard, screen brightness, screen information, Python
// embedding, sharing, key-value preferences, URL launcher, wake lock, web
// view, window manager.
// The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
void RegisterGeneratedPlugins(engine::PluginRegistry& registry);

}  // namespace corvane::host
