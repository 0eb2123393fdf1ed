// The shape of one command's arguments: "--name VALUE" (or "--name=VALUE")
// options in any order, then a fixed list of operands. "--" ends the options.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::release {

struct CommandSyntax {
    std::vector<std::string_view> requiredOptions;  // e.g. "--key"
    std::vector<std::string_view> optionalOptions;  // e.g. "--notes"
    std::vector<std::string_view> operandNames;     // e.g. "SOURCE_DIR", all required
};

struct ParsedArguments {
    std::map<std::string, std::string, std::less<>> options;  // by option name with its "--"
    std::vector<std::string> operands;                        // in operandNames order

    const std::string& option(std::string_view name) const;
    // The option's value, or `fallback` when it was not given.
    std::string optionOr(std::string_view name, std::string fallback) const;
};

// Throws UsageError for an unknown, repeated or value-less option, a missing
// required option, and a missing or extra operand.
ParsedArguments parseArguments(std::span<const std::string> arguments, const CommandSyntax& syntax);

}  // namespace corvane::release
