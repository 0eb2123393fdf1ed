#pragma once

#include <string>
#include <vector>

#include "platform/engine/app_library.h"

namespace corvane::shell {

// Boots without a window: prepares the app and runs its Python program.
// Where the boot screen would show an error, the heading and text go to
// standard error and the loop ends with status 1.
void bootHeadless(engine::AppHost& host, const std::vector<std::string>& args);

}  // namespace corvane::shell
