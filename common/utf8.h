// UTF-8 as Python's strict "utf-8" codec judges it: no overlong forms, no
// surrogates, nothing above U+10FFFF, and NUL is a character like any other.
// GLib's validator refuses NUL, so it cannot judge member names, console text
// or command-line values the way Python reads them.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::common {

// Why bytes are not well-formed UTF-8, in the terms of Python's decoder.
enum class Utf8Fault {
    none,
    invalidStartByte,         // a byte that begins no sequence
    unexpectedEndOfData,      // the text ends inside a sequence well-formed so far
    invalidContinuationByte,  // a byte that cannot continue the sequence begun
};

// The first sequence of a text.
struct Utf8Sequence {
    std::size_t length = 0;  // its bytes; 0 when it is not well-formed
    Utf8Fault fault = Utf8Fault::none;
};

// The sequence `text` starts with; an empty text has none (length 0, no
// fault).
Utf8Sequence firstUtf8Sequence(std::string_view text);

// Where the first sequence that is not well-formed starts (the text's size
// when there is none), and why.
struct Utf8Flaw {
    std::size_t position = 0;
    Utf8Fault fault = Utf8Fault::none;
};
Utf8Flaw firstUtf8Flaw(std::string_view text);

bool isValidUtf8(std::string_view text);

bool isAscii(std::string_view text);

}  // namespace corvane::common
