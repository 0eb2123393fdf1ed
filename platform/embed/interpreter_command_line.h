// Recognising the command lines that Python's multiprocessing builds to
// re-execute the interpreter, which the host runs headlessly.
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
