#pragma once

#include "platform/client/window/app_widget.h"
#include "shell/shell_module.h"

namespace corvane::shell {

// The app widget's core settings, the same in both modes: address
// `pageUrl`, `assetsDir`, boot screen "tavo", the boot screen options, the
// boot status holder and the extensions. Packaged mode adds its channels.
inline client::AppWidgetSettings appWidgetSettings(ShellModule& module) {
    return client::AppWidgetSettings{
        .pageUrl = module.state.pageUrl,
        .assetsDir = module.state.assetsDir,
        .bootScreenName = "tavo",
        .bootScreenOptions = module.bootScreenOptions,
        .bootStatus = module.bootStatus,
        .extensions = module.extensions,
        .channelBuilder = std::nullopt,
        .dataChannelFactory = nullptr,
    };
}

}  // namespace corvane::shell
