#pragma once

#include <optional>

#include "app_state.h"
#include "native_runtime/native_runtime.h"
#include "platform/client/boot_screen_options.h"
#include "platform/client/boot_status.h"
#include "platform/client/client_context.h"
#include "platform/client/deep_link_bootstrap.h"
#include "platform/client/embedded_app_hook.h"
#include "platform/client/extension.h"
#include "platform/embed/embedding_runtime.h"
#include "platform/engine/app_library.h"

namespace corvane::shell {

// Everything the App library keeps while the engine runs it, on the UI
// thread: the start-up state, the boot status, the bridge module and the
// client's hooks. Made once per start of the library and never destroyed,
// since the interpreter may use the bridge while the process ends.
struct ShellModule {
    explicit ShellModule(engine::AppHost& host);
    ShellModule(const ShellModule&) = delete;
    ShellModule& operator=(const ShellModule&) = delete;

    // What the engine gave the library.
    engine::AppHost& host;
    // The client's hook for embedded apps; the bridge installs its factory.
    client::EmbeddedAppHook embeddedAppHook;
    // Finds and starts the app's program.
    embed::EmbeddingRuntime embedding;
    // Bridge ports, runner and channels.
    native_runtime::NativeRuntime runtime;
    // _args, environmentVariables, pageUrl, assetsDir, appDir, consoleFilePath.
    AppState state;
    // _bootStatus: starts as (starting up, no message, not ready).
    client::BootStatusHolder bootStatus;
    // Catches the links the app is opened with.
    client::DeepLinkBootstrap deepLinks;
    // The generated configuration.
    bool hideWindowOnStart;
    client::BootScreenOptions bootScreenOptions;
    // Empty until the app's main runs with a window: extensions draw there.
    client::Extensions extensions;
    // The engine's loop and plugins as the client uses them; absent without
    // a window.
    std::optional<client::ClientContext> clientContext;
};

}  // namespace corvane::shell
