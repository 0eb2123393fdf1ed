// The host's recogniser of multiprocessing children on any command line
// (the input's NUL-separated arguments): whatever it accepts runs Python's
// "-c" with one of multiprocessing's own entry points.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/embed/multiprocessing_command_line.h"

using corvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> arguments;
    for (;;) {
        const std::size_t end = rest.find('\0');
        arguments.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (!corvane::embed::isMultiprocessingChildCommandLine(arguments)) return 0;
    bool runsMultiprocessing = false;
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        runsMultiprocessing |=
            arguments[index] == "-c" && arguments[index + 1].starts_with("from multiprocessing.");
    }
    require(runsMultiprocessing, "a child runs one of multiprocessing's entry points");
    return 0;
}
