// Standard Base64 read strictly: the RFC 4648 alphabet, a length that is a
// multiple of four, "=" only as the last one or two characters, and nothing
// else (no white space, no line breaks). GLib's and OpenSSL's decoders skip
// or accept characters outside the alphabet, so a mistyped text would decode
// to something; this one refuses it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::common {

// The bytes `text` stands for, or nothing when it is not strict Base64.
std::optional<std::string> decodeStrictBase64(std::string_view text);

}  // namespace corvane::common
