#include "multiprocessing_command_line.h"

#include <cstddef>

namespace corvane::embed {
namespace {

// Interpreter flags that Python's `_args_from_interpreter_flags` can put
// before "-c": clusters of single letters, and -W/-X with their value
// attached or as the next argument.
constexpr std::string_view kFlagLetters = "bBdEIOPqsSuv";

// Returns the index just past the flags, or npos when an argument before
// "-c" is not an interpreter flag.
std::size_t skipInterpreterFlags(const std::vector<std::string_view>& arguments) {
    std::size_t index = 0;
    while (index < arguments.size() && arguments[index] != "-c") {
        const std::string_view argument = arguments[index];
        if (argument.size() < 2 || argument[0] != '-') return std::string_view::npos;
        if (argument[1] == 'W' || argument[1] == 'X') {
            index += argument.size() == 2 ? 2 : 1;
            continue;
        }
        if (argument.substr(1).find_first_not_of(kFlagLetters) != std::string_view::npos) {
            return std::string_view::npos;
        }
        ++index;
    }
    return index;
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "name=value, name=value" with each value a number or None.
bool isKeywordNumberList(std::string_view text) {
    if (text.empty()) return true;
    for (;;) {
        const std::size_t comma = text.find(", ");
        const std::string_view item = text.substr(0, comma);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0) return false;
        const std::string_view name = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        const bool nameIsWord =
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
        if (!nameIsWord || !(isDigits(value) || value == "None")) return false;
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 2);
    }
}

// `head` followed by the call's arguments and its closing parenthesis.
bool isCallWith(std::string_view command, std::string_view head,
                bool (*argumentsMatch)(std::string_view)) {
    if (!command.starts_with(head) || !command.ends_with(")")) return false;
    return argumentsMatch(command.substr(head.size(), command.size() - head.size() - 1));
}

bool isSpawnCommand(std::string_view command) {
    return isCallWith(command, "from multiprocessing.spawn import spawn_main; spawn_main(",
                      isKeywordNumberList);
}

bool isResourceTrackerCommand(std::string_view command) {
    return isCallWith(command, "from multiprocessing.resource_tracker import main;main(", isDigits);
}

bool isForkServerCommand(std::string_view command) {
    // The fork server's arguments carry the parent's module path and
    // preloaded modules as Python literals; the fixed head and the closing
    // parenthesis are what identifies it.
    constexpr std::string_view head = "from multiprocessing.forkserver import main; main(";
    return command.starts_with(head) && command.ends_with(")");
}

}  // namespace

bool isMultiprocessingChildCommandLine(const std::vector<std::string_view>& arguments) {
    const std::size_t commandFlag = skipInterpreterFlags(arguments);
    if (commandFlag == std::string_view::npos || commandFlag + 1 >= arguments.size()) return false;
    const std::string_view command = arguments[commandFlag + 1];
    const std::size_t rest = arguments.size() - (commandFlag + 2);
    if (isSpawnCommand(command)) return rest == 1 && arguments.back() == "--multiprocessing-fork";
    if (rest != 0) return false;
    return isResourceTrackerCommand(command) || isForkServerCommand(command);
}

}  // namespace corvane::embed
