#pragma once

#include <string_view>
#include <vector>

namespace corvane::embed {

// True when `arguments` (the command line after the program name) is one
// that Python's multiprocessing builds to re-execute the interpreter: for a
// spawn child, the fork server or the resource tracker, after any
// interpreter flags. Anything else, including a lone "-c", is not.
bool isMultiprocessingChildCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace corvane::embed

// Found by name in the process's own image by the host's entry.
extern "C" {
// Non-zero when argv is a multiprocessing child's command line.
__attribute__((visibility("default"))) int embedpy_is_mp_invocation(int argc, char** argv);
// Runs Python headlessly with argv, like the interpreter's own main, with the
// app's module path. Returns the exit status.
__attribute__((visibility("default"))) int embedpy_main(int argc, char** argv);
}
