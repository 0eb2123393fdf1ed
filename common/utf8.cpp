/*
 * Judges UTF-8 one sequence at a time. firstUtf8Sequence holds the rules; firstUtf8Flaw steps
 * through the text with it and stops at the first fault, and isValidUtf8 only asks whether there
 * was one. Nothing is allocated or kept between calls.
 */
#include "utf8.h"

#include <cstdint>

namespace corvane::common {

Utf8Sequence firstUtf8Sequence(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return {.length = 1};
    // The lead byte fixes the length and, for a few leads, a narrower range
    // for the second byte: that is what rules out overlong forms (E0, F0),
    // surrogates (ED) and code points above U+10FFFF (F4).
    std::size_t length = 0;
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        return {.fault = Utf8Fault::invalidStartByte};
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        // Bytes are judged in order, so a wrong byte counts before a missing one: E0 80 is an
        // invalid continuation byte, while E2 82 is an unexpected end.
        if (offset >= text.size()) return {.fault = Utf8Fault::unexpectedEndOfData};
        const auto next = static_cast<std::uint8_t>(text[offset]);
        const std::uint8_t low = offset == 1 ? secondLow : 0x80;
        const std::uint8_t high = offset == 1 ? secondHigh : 0xBF;
        if (next < low || next > high) return {.fault = Utf8Fault::invalidContinuationByte};
    }
    return {.length = length};
}

Utf8Flaw firstUtf8Flaw(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        const Utf8Sequence sequence = firstUtf8Sequence(text.substr(position));
        if (sequence.fault != Utf8Fault::none)
            return {.position = position, .fault = sequence.fault};
        // Without a fault the length is at least 1 here, as the rest of the text is not empty, so
        // the loop always moves on.
        position += sequence.length;
    }
    return {.position = position};
}

bool isValidUtf8(std::string_view text) { return firstUtf8Flaw(text).fault == Utf8Fault::none; }

bool isAscii(std::string_view text) {
    for (const char character : text) {
        if (static_cast<std::uint8_t>(character) >= 0x80) return false;
    }
    return true;
}

}  // namespace corvane::common
