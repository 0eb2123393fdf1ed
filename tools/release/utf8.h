// UTF-8 validity, as Python's strict "utf-8" codec judges it: archive member
// names flagged UTF-8 and every JSON text the tool writes must pass it.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::release {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// it does not start with one (overlong forms, surrogates and code points
// above U+10FFFF are not well-formed). 0 for an empty text.
std::size_t utf8SequenceLength(std::string_view text);

bool isValidUtf8(std::string_view text);

bool isAscii(std::string_view text);

}  // namespace corvane::release
