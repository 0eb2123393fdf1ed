/*
 * Sorts a command's raw arguments into options and operands and checks them against a
 * CommandSyntax. parseArguments collects everything in one pass, then looks for required options
 * that are absent and compares the operand count, so the result it returns fits the syntax it was
 * given. option and optionOr read from that result afterwards.
 */
#include "command_line.h"

#include <algorithm>

#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

namespace {

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const std::string& ParsedArguments::option(std::string_view name) const {
    // The lookup is dereferenced unchecked, so name must be a required option of the parsed
    // syntax; optional ones go through optionOr.
    return options.find(name)->second;
}

std::string ParsedArguments::optionOr(std::string_view name, std::string fallback) const {
    const auto found = options.find(name);
    return found == options.end() ? std::move(fallback) : found->second;
}

ParsedArguments parseArguments(std::span<const std::string> arguments,
                               const CommandSyntax& syntax) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // A lone "-" is an operand, while "-x" is looked up as an option name.
        const bool looksLikeOption = argument.size() > 1 && argument.front() == '-';
        if (optionsEnded || !looksLikeOption) {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        // Without an equals sign, find gives npos and substr keeps the whole argument.
        const std::string name = argument.substr(0, equals);
        if (!contains(syntax.requiredOptions, name) && !contains(syntax.optionalOptions, name)) {
            throw UsageError("unknown option " + inQuotes(name));
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (index + 1 < arguments.size()) {
            // The next argument is taken as it stands, even with a leading dash: "--notes --key"
            // gives --notes the value "--key".
            value = arguments[++index];
        } else {
            throw UsageError("option " + name + " needs a value");
        }
        if (!parsed.options.emplace(name, std::move(value)).second) {
            throw UsageError("option " + name + " is given more than once");
        }
    }
    for (const std::string_view name : syntax.requiredOptions) {
        if (!parsed.options.contains(name)) {
            throw UsageError("missing option " + std::string(name));
        }
    }
    if (parsed.operands.size() < syntax.operandNames.size()) {
        // The operand count is the index of the first missing name: with only SOURCE_DIR given,
        // index 1 names OUT_DIR.
        throw UsageError("missing " + std::string(syntax.operandNames[parsed.operands.size()]));
    }
    if (parsed.operands.size() > syntax.operandNames.size()) {
        throw UsageError("unexpected argument " +
                         inQuotes(parsed.operands[syntax.operandNames.size()]));
    }
    return parsed;
}

}  // namespace corvane::release
