#pragma once

#include <string_view>

namespace corvane::native_runtime {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace corvane::native_runtime
