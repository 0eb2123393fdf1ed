#pragma once

#include "client_context.h"
#include "platform/engine/future.h"

namespace corvane::client {

// Readies the window for the app through the window manager plugin: prepares
// the window manager, waits until the window can be shown, takes it out of
// full-screen, maximised and minimised state, then shows and focuses it,
// unless `hideWindow` is true or TAVO_HIDE_WINDOW_ON_START is in the
// environment (with any value). Fails with the plugin's error.
engine::Future<void> setUpDesktop(ClientContext& context, bool hideWindow);

}  // namespace corvane::client
