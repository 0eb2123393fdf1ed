#pragma once

#include "control_description.h"
#include "platform/engine/plugin_messenger.h"

namespace corvane::client {

// The page's methods: "launch_url" {"url"} opens the address with the
// desktop's handler through the URL launcher plugin and answers whether it
// was handed over. Only http, https and mailto addresses are handed over; a
// file or custom-scheme address could start a program, so any other answers
// false. The desktop services' methods go to their plugins (service_methods.h).
// Other names fail with "Control 0 has no method NAME".
ControlDescription::InvokeMethodListener pageMethods(engine::PluginMessenger& plugins);

// True for the schemes "launch_url" hands over.
bool isLaunchableAddress(const std::string& url);

}  // namespace corvane::client
