#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::engine {

// The engine's one debug-print function: every diagnostic line of the UI side
// goes through it, as plain text. Called on the UI thread.
using DebugPrintHook = std::function<void(std::string_view)>;

void debugPrint(std::string_view line);

// Replaces the hook and returns the previous one. The default hook writes
// each line to standard error.
DebugPrintHook setDebugPrintHook(DebugPrintHook hook);

// The text of an error carried as an exception pointer, for messages.
std::string describeError(std::exception_ptr error);

}  // namespace corvane::engine
