#pragma once

#include <string>
#include <vector>

#include "shell/shell_module.h"

namespace corvane::shell {

// The App library's entry with a window: installs the client's deep-link
// bootstrap, keeps a copy of the command line as `_args`, initialises the
// extensions in order and runs the app with a BootHost given `args` itself
// ("--debug" included).
void main(ShellModule& module, const std::vector<std::string>& args);

}  // namespace corvane::shell
