// The tool's sub-commands: keygen, pubkey, pack and sign.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace corvane::release {

// What --help prints.
std::string_view usageText();

// Runs the command named by the first argument and writes its result to
// `out`. Throws UsageError for a command line it cannot use and ReleaseError
// when the work fails; nothing half-made is left behind either way.
void runReleaseTool(std::span<const std::string> arguments, std::ostream& out);

}  // namespace corvane::release
