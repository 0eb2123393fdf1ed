/*
 * Decides whether bytes are well-formed UTF-8 by decoding one sequence at a time and stopping at
 * the first bad one; empty text is valid.
 */
#include "utf8_text.h"

namespace corvane::native_runtime {

bool isValidUtf8(std::string_view bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        std::size_t length = 0;
        char32_t codePoint = 0;
        // The lowest value that needs this length. C0 AF decodes to 2F, below 80, and is refused
        // as overlong.
        char32_t smallest = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // Keeps the loop below from reading past the end of a cut-off sequence.
        if (index + length > bytes.size()) return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto continuation = static_cast<unsigned char>(bytes[index + offset]);
            if ((continuation & 0xC0) != 0x80) return false;
            // For C3 A9 this gives (3 << 6) | 29 hex, which is E9.
            codePoint = (codePoint << 6) | (continuation & 0x3F);
        }
        if (codePoint < smallest || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        index += length;
    }
    return true;
}

}  // namespace corvane::native_runtime
