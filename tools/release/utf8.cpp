/*
 * Decodes text one UTF-8 sequence at a time to judge whether it is well-formed. isValidUtf8 moves
 * through its view by the length utf8SequenceLength reports and stops at the first 0, while
 * isAscii tests bytes on their own.
 */
#include "utf8.h"

namespace corvane::release {

std::size_t utf8SequenceLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallestAllowed = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        codePoint = lead & 0x1f;
        smallestAllowed = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        codePoint = lead & 0x0f;
        smallestAllowed = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        codePoint = lead & 0x07;
        smallestAllowed = 0x10000;
    } else {
        // A lone continuation byte (0x80 to 0xbf) or a lead of 0xf8 and above starts no sequence.
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        const auto continuation = static_cast<unsigned char>(text[index]);
        if ((continuation & 0xc0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (continuation & 0x3f);
    }
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    // The bytes c0 80 decode to 0, below 0x80, so that overlong form is refused; c3 a9 gives (3 <<
    // 6) | 0x29 = 0xe9 and passes with length 2.
    if (codePoint < smallestAllowed || surrogate || codePoint > 0x10ffff) {
        return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

bool isAscii(std::string_view text) {
    for (const char character : text) {
        if (static_cast<unsigned char>(character) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace corvane::release
