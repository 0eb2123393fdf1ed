// Member names as keys that can be compared with a folder's relative paths.
#pragma once

#include <string>
#include <string_view>

namespace corvane::updater {

// The text Python's str(PurePosixPath(name)) gives: repeated "/" collapse
// and "." components vanish, ".." stays, a backslash is an ordinary
// character, exactly two leading "/" are kept (POSIX leaves their meaning
// open) while three or more become one, and an empty result is ".".
std::string posixPathKey(std::string_view name);

}  // namespace corvane::updater
