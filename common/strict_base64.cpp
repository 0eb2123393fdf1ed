/*
 * Strips the padding, then shifts six bits per character into a buffer and takes a byte out
 * whenever eight are there.
 */
#include "strict_base64.h"

#include <cstdint>

namespace corvane::common {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::optional<std::string> decodeStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    // Any "=" before the padding is outside the alphabet.
    for (const char character : text.substr(0, text.size() - padding)) {
        const auto value = kAlphabet.find(character);
        if (value == std::string_view::npos) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        // "Zg==" has the values 25 and 32: after both, buffer is 1632 with 12 bits, and 1632 >> 4
        // is 102, "f". Older bits left above are masked off.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace corvane::common
