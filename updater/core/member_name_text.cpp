/*
 * Turns the raw bytes of a member name into UTF-8 text, and renders text or bytes as quoted
 * literals for messages. Decoding takes one of two paths: flagged names are copied and then
 * checked, with the first flaw thrown as an ArchiveError, while other names are mapped byte by
 * byte through the table and re-encoded. The two quoting functions choose their quote mark alike
 * and share one escaping helper, but differ on bytes from 0x80 up. No state is kept between calls.
 */
#include "member_name_text.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "bundle_integrity.h"
#include "common/utf8.h"

namespace corvane::updater {
namespace {

// Code points of the bytes 0x80 to 0xFF in code page 437; the bytes below
// 0x80 are ASCII.
constexpr std::array<char32_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Stops at three-byte sequences, which suffices because every table entry is below 0x10000; a
// larger code point would come out wrong. For example, 0x00C7 becomes C3 87 and 0x2591 becomes E2
// 96 91.
void appendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

[[noreturn]] void throwUndecodable(std::uint8_t byte, std::size_t position, const char* reason) {
    // The longest reason with a 20-digit position needs 97 bytes including the terminator, so the
    // message is not cut; a longer reason text must still fit.
    char message[128];
    std::snprintf(message, sizeof message,
                  "'utf-8' codec can't decode byte 0x%02x in position %zu: %s", byte, position,
                  reason);
    throw ArchiveError(ArchiveError::Kind::UnicodeDecodeError, message);
}

const char* pythonReason(common::Utf8Fault fault) {
    switch (fault) {
        case common::Utf8Fault::invalidStartByte:
            return "invalid start byte";
        case common::Utf8Fault::unexpectedEndOfData:
            return "unexpected end of data";
        case common::Utf8Fault::invalidContinuationByte:
        // The caller throws only when there is a fault, so `none` is listed just to complete the
        // switch.
        case common::Utf8Fault::none:
            break;
    }
    return "invalid continuation byte";
}

// Quote marks get no escape here: callers must handle the active one first, since only they know
// which it is.
void appendEscaped(std::string& text, std::uint8_t byte) {
    switch (byte) {
        case '\\':
            text += "\\\\";
            return;
        case '\n':
            text += "\\n";
            return;
        case '\r':
            text += "\\r";
            return;
        case '\t':
            text += "\\t";
            return;
        default:
            break;
    }
    // Four characters and the terminator: a single byte never needs more than two hex digits, so
    // 0x1B gives \x1b.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    text += escape;
}

}  // namespace

std::string decodeMemberName(std::span<const std::byte> raw, bool flaggedUtf8) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(raw.data()),
                                              raw.size());
    std::string text;
    // Exact for flagged names but only a starting size otherwise, as one code page 437 byte can
    // grow to three in UTF-8.
    text.reserve(bytes.size());
    if (flaggedUtf8) {
        // The copy is byte for byte, so the flaw's position in `text` also indexes `bytes`.
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (const auto flaw = common::firstUtf8Flaw(text); flaw.fault != common::Utf8Fault::none)
            throwUndecodable(bytes[flaw.position], flaw.position, pythonReason(flaw.fault));
        return text;
    }
    for (const std::uint8_t byte : bytes) {
        appendUtf8(text, byte < 0x80 ? char32_t{byte} : kCodePage437High[byte - 0x80]);
    }
    return text;
}

// Without a NUL, find gives npos and substr keeps the whole name. The result points into the
// caller's storage and must not outlive it.
std::string_view nameBeforeNul(std::string_view name) { return name.substr(0, name.find('\0')); }

std::string quotedText(std::string_view utf8Text) {
    const bool hasSingle = utf8Text.find('\'') != std::string_view::npos;
    const bool hasDouble = utf8Text.find('"') != std::string_view::npos;
    // Double quotes are used only when they avoid escaping: it's becomes "it's", while text
    // holding both kinds stays in single quotes with each single quote escaped.
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    std::string text(1, quote);
    for (const char character : utf8Text) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass the test for
        // control characters, so the comparisons use the unsigned value.
        const auto byte = static_cast<std::uint8_t>(character);
        if (character == quote) {
            text += '\\';
            text += character;
        } else if (byte == '\\' || byte < 0x20 || byte == 0x7F) {
            appendEscaped(text, byte);
        } else {
            text += character;  // other characters, multi-byte ones included, show as they are
        }
    }
    text += quote;
    return text;
}

std::string quotedBytes(std::span<const std::byte> bytes) {
    bool hasSingle = false;
    bool hasDouble = false;
    for (const std::byte byte : bytes) {
        hasSingle = hasSingle || byte == std::byte{'\''};
        hasDouble = hasDouble || byte == std::byte{'"'};
    }
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    std::string text = "b";
    text += quote;
    for (const std::byte value : bytes) {
        const auto byte = static_cast<std::uint8_t>(value);
        if (byte == static_cast<std::uint8_t>(quote)) {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte == '\\' || byte < 0x20 || byte >= 0x7F) {
            appendEscaped(text, byte);
        } else {
            text += static_cast<char>(byte);
        }
    }
    text += quote;
    return text;
}

}  // namespace corvane::updater
