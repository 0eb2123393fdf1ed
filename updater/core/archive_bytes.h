// Little-endian field access into an archive held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::updater {

using ArchiveBytes = std::span<const std::byte>;

// Positions as Python's integers hold them: a directory that claims more
// than the archive holds moves member offsets below zero or past 64 bits.
__extension__ using ArchivePosition = __int128;

inline std::uint16_t readLittle16(ArchiveBytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                      std::to_integer<unsigned>(bytes[at + 1]) << 8);
}

inline std::uint32_t readLittle32(ArchiveBytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(readLittle16(bytes, at)) |
           static_cast<std::uint32_t>(readLittle16(bytes, at + 2)) << 16;
}

inline std::uint64_t readLittle64(ArchiveBytes bytes, std::size_t at) {
    return static_cast<std::uint64_t>(readLittle32(bytes, at)) |
           static_cast<std::uint64_t>(readLittle32(bytes, at + 4)) << 32;
}

inline bool startsWith(ArchiveBytes bytes, std::size_t at, std::string_view signature) {
    if (at > bytes.size() || bytes.size() - at < signature.size()) return false;
    for (std::size_t index = 0; index < signature.size(); ++index) {
        if (bytes[at + index] != static_cast<std::byte>(signature[index])) return false;
    }
    return true;
}

// The bytes from `at` on, at most `count` of them: a read near the end of a
// file returns what there is.
inline ArchiveBytes readAtMost(ArchiveBytes bytes, std::size_t at, std::uint64_t count) {
    if (at >= bytes.size()) return {};
    const std::size_t available = bytes.size() - at;
    return bytes.subspan(at, count < available ? static_cast<std::size_t>(count) : available);
}

}  // namespace corvane::updater
