/*
 * Builds the quoted form of a text by walking it one UTF-8 sequence at a time, copying printable
 * sequences whole and escaping the rest. The path overload passes the path's native bytes to the
 * same walk.
 */
#include "quoted_text.h"

#include <array>
#include <cstdio>

#include "common/utf8.h"

namespace corvane::release {

namespace {

std::string hexEscape(unsigned char byte) {
    // Five characters hold the backslash, the x, two hex digits and the terminating null.
    std::array<char, 5> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "\\x%02x", byte);
    return buffer.data();
}

}  // namespace

std::string inQuotes(std::string_view text) {
    std::string result = "'";
    std::size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        const std::size_t sequenceLength = common::firstUtf8Sequence(text.substr(position)).length;
        if (sequenceLength == 0) {
            // Only one byte is skipped, so valid text right after a bad byte is still copied: byte
            // ff followed by "a" gives \xffa.
            result += hexEscape(byte);
            ++position;
        } else if (byte < 0x20 || byte == 0x7f) {
            result += byte == '\n'   ? std::string("\\n")
                      : byte == '\t' ? std::string("\\t")
                                     : hexEscape(byte);
            ++position;
        } else if (byte == '\'' || byte == '\\') {
            // Escaping the backslash too keeps a literal \n in the text, shown as \\n, distinct
            // from an escaped newline.
            result += '\\';
            result += static_cast<char>(byte);
            ++position;
        } else {
            result.append(text.substr(position, sequenceLength));
            position += sequenceLength;
        }
    }
    result += "'";
    return result;
}

std::string inQuotes(const std::filesystem::path& path) {
    return inQuotes(std::string_view(path.native()));
}

}  // namespace corvane::release
