#pragma once

#include "platform/engine/event_loop.h"
#include "platform/engine/plugin_messenger.h"

namespace corvane::client {

// What the client's widgets use of the engine: the UI loop (timers) and the
// platform plugins' channels.
struct ClientContext {
    engine::EventLoop& loop;
    engine::PluginMessenger& plugins;
};

}  // namespace corvane::client
