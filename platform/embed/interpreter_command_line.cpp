#include "interpreter_command_line.h"

#include <algorithm>
#include <array>

namespace corvane::embed {
namespace {

// The letters python3 takes as options after a single dash.
constexpr std::string_view kOptionLetters = "bBcdEhiImOPqRsSuvVWxX?";

// python3's long options.
constexpr std::array<std::string_view, 6> kLongOptions = {
    "--help", "--help-env", "--help-xoptions", "--help-all", "--version", "--check-hash-based-pycs",
};

}  // namespace

bool isInterpreterCommandLine(const std::vector<std::string_view>& arguments) {
    if (arguments.empty()) return false;
    const std::string_view first = arguments.front();
    // A lone dash: the program comes from standard input.
    if (first == "-") return true;
    if (first.starts_with("--")) {
        return std::find(kLongOptions.begin(), kLongOptions.end(), first) != kLongOptions.end();
    }
    return first.size() >= 2 && first[0] == '-' &&
           kOptionLetters.find(first[1]) != std::string_view::npos;
}

}  // namespace corvane::embed
