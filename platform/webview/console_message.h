#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::webview {

// The page's console methods, one level each: console.debug, .error, .info,
// .log and .warn.
enum class ConsoleMessageLevel { debug, error, info, log, warning };

// One line the page wrote to its console: the arguments joined by spaces.
struct ConsoleMessage {
    ConsoleMessageLevel level;
    std::string message;
};

// The level of a console method's name ("warn" is warning); none for any
// other name.
std::optional<ConsoleMessageLevel> consoleLevelOfMethod(std::string_view method);

}  // namespace corvane::webview
