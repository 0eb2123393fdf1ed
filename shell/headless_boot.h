#pragma once

#include <string>
#include <vector>

#include "shell_module.h"

namespace corvane::shell {

// Boots without a window (no display): prepares the app and runs its Python
// program. Where the boot screen would show an error, the heading and text
// go to standard error and the loop ends with status 1.
void bootHeadless(ShellModule& module, const std::vector<std::string>& args);

}  // namespace corvane::shell
