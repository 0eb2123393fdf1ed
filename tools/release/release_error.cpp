#include "release_error.h"

#include <cstring>

namespace corvane::release {

const char* systemErrorText(int errorNumber) {
    // strerror is not thread-safe, but the tool runs on one thread only.
    return std::strerror(errorNumber);
}

}  // namespace corvane::release
