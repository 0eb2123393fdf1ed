// Text of archive member names, decoded the way Python's zipfile decodes
// them, and quoted the way Python quotes them in its error messages.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace corvane::updater {

// The name as zipfile decodes it, as UTF-8: strict UTF-8 when the member's
// UTF-8 flag is set (an invalid sequence throws ArchiveError
// UnicodeDecodeError), code page 437 otherwise (every byte has a character).
std::string decodeMemberName(std::span<const std::byte> raw, bool flaggedUtf8);

// The name up to its first NUL, as zipfile keeps it: NULs in names are a
// trick to show one name and extract another.
std::string_view nameBeforeNul(std::string_view name);

// 'text' with control characters escaped, as Python's repr() shows a str.
std::string quotedText(std::string_view utf8Text);

// b'...' with non-printable bytes escaped, as Python's repr() shows bytes.
std::string quotedBytes(std::span<const std::byte> bytes);

}  // namespace corvane::updater
