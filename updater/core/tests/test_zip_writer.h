// Builds small ZIP archives in memory for tests, including the malformed
// ones a real writer never makes: every field can be overridden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::updater::testing {

inline constexpr std::uint16_t kStoredMethod = 0;
inline constexpr std::uint16_t kDeflateMethod = 8;

struct TestMember {
    std::string name = "";                  // raw bytes of the name in the central directory
    std::string content = "";               // uncompressed content
    std::uint16_t method = kDeflateMethod;  // 0 and 8 are encoded; others store the content as is
    std::uint16_t flags = 0;                // general purpose flags, central and local
    std::optional<std::uint16_t> localFlags = std::nullopt;  // local flags, when they differ
    std::optional<std::string> localName = std::nullopt;     // raw local name, when it differs
    std::optional<std::string> data =
        std::nullopt;  // compressed data written instead of the encoded content
    std::optional<std::uint32_t> crc = std::nullopt;  // central CRC, when not the content's
    std::optional<std::uint64_t> compressedSize =
        std::nullopt;  // central value, when not the data's length
    std::optional<std::uint64_t> uncompressedSize =
        std::nullopt;  // central value, when not the content's length
    std::optional<std::uint64_t> headerOffset =
        std::nullopt;  // central value, when not where the header is
    std::uint8_t extractVersion = 20;
    bool zip64Extra = false;      // sizes and offset in a ZIP64 extra, classic fields saturated
    std::string extraAfter = "";  // further central extra bytes, written after the ZIP64 one
};

struct TestArchive {
    std::vector<TestMember> members = {};
    std::string prepended = "";  // bytes in front of the archive
    std::string comment = "";    // archive comment
    std::optional<std::uint16_t> commentLength =
        std::nullopt;                  // declared comment length, when not the comment's
    bool zip64EndRecords = false;      // ZIP64 end record and locator before the classic one
    std::uint32_t zip64DiskCount = 1;  // total disks in the ZIP64 locator
    std::optional<std::uint64_t> directoryOffset =
        std::nullopt;  // recorded directory offset, when not the real one
    std::optional<std::uint64_t> directorySize =
        std::nullopt;  // recorded directory size, when not the real one
};

// The archive's bytes.
std::string buildTestZip(const TestArchive& archive);

// Raw deflate of `content`, as a writer stores it.
std::string deflated(const std::string& content);

std::uint32_t crcOf(const std::string& content);

inline std::span<const std::byte> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

}  // namespace corvane::updater::testing
