#pragma once

#include <string>

#include "platform/engine/future.h"
#include "shell_module.h"

namespace corvane::shell {

// Decides between developer and packaged mode, readies the window, prepares
// the data directory and the environment handed to Python and, in packaged
// mode, opens the bridge ports. Completes with an empty text; any failure
// ends it with that error unchanged, and the steps after the failing one
// are not done.
engine::Future<std::string> prepareApp(ShellModule& module);

}  // namespace corvane::shell
