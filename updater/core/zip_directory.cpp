#include "zip_directory.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string_view>

#include "bundle_integrity.h"
#include "member_name_text.h"

namespace corvane::updater {
namespace {

constexpr std::string_view kEndRecordSignature = "PK\x05\x06";
constexpr std::string_view kZip64LocatorSignature = "PK\x06\x07";
constexpr std::string_view kZip64EndRecordSignature = "PK\x06\x06";
constexpr std::string_view kDirectoryEntrySignature = "PK\x01\x02";

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kDirectoryEntrySize = 46;
// An archive comment is at most this long, so the end record lies in the
// last 64 KiB plus its own size.
constexpr std::size_t kLongestComment = 1 << 16;
// zipfile recognises features up to this "version needed to extract".
constexpr unsigned kNewestExtractVersion = 63;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUtf8NameFlag = 0x800;

struct EndRecord {
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    // Where the end records start: the classic one's place, or the ZIP64
    // record's where the archive has one.
    std::size_t location = 0;
};

[[noreturn]] void throwBadZip(const std::string& message) {
    throw ArchiveError(ArchiveError::Kind::BadZipFile, message);
}

// Reads may start before the first byte; like a seek from the end of an
// in-memory file, they are moved to the first byte.
std::size_t positionBefore(std::size_t location, std::size_t distance) {
    return location >= distance ? location - distance : 0;
}

// The ZIP64 records must agree with each other as zipfile demands: the
// locator names where the ZIP64 end record starts, no later than right before
// the locator; the record is taken there, or, when it is not there, right
// before the locator (bytes prepended to the archive shift the locator's
// offset); and the central directory the record describes must end exactly
// where the record starts, the record's own size counting any extensible data
// between it and the locator.
EndRecord withZip64Records(ArchiveBytes archive, EndRecord record) {
    if (record.location < kZip64LocatorSize) return record;
    const std::size_t locatorStart = record.location - kZip64LocatorSize;
    const ArchiveBytes locator = readAtMost(archive, locatorStart, kZip64LocatorSize);
    if (!startsWith(locator, 0, kZip64LocatorSignature)) return record;
    const std::uint32_t diskWithRecord = readLittle32(locator, 4);
    const std::uint32_t diskCount = readLittle32(locator, 16);
    if (diskWithRecord != 0 || diskCount > 1)
        throwBadZip("zipfiles that span multiple disks are not supported");

    const ArchivePosition expectedStart = ArchivePosition{locatorStart} - kZip64EndRecordSize;
    const std::uint64_t namedStart = readLittle64(locator, 8);
    if (ArchivePosition{namedStart} > expectedStart)
        throwBadZip("Corrupt zip64 end of central directory locator");
    // Both places lie before the locator, so a whole record can be read there.
    std::size_t recordStart = static_cast<std::size_t>(namedStart);
    std::uint64_t extensibleData = static_cast<std::uint64_t>(expectedStart - namedStart);
    ArchiveBytes zip64Record = readAtMost(archive, recordStart, kZip64EndRecordSize);
    if (!startsWith(zip64Record, 0, kZip64EndRecordSignature) &&
        ArchivePosition{namedStart} != expectedStart) {
        recordStart = static_cast<std::size_t>(expectedStart);
        extensibleData = 0;
        zip64Record = readAtMost(archive, recordStart, kZip64EndRecordSize);
    }
    if (!startsWith(zip64Record, 0, kZip64EndRecordSignature))
        throwBadZip("Zip64 end of central directory record not found");

    const std::uint64_t recordSize = readLittle64(zip64Record, 4);
    const std::uint64_t directorySize = readLittle64(zip64Record, 40);
    const std::uint64_t directoryOffset = readLittle64(zip64Record, 48);
    if (ArchivePosition{directoryOffset} + directorySize != namedStart ||
        ArchivePosition{recordSize} + 12 != ArchivePosition{kZip64EndRecordSize} + extensibleData) {
        throwBadZip("Corrupt zip64 end of central directory record");
    }
    record.directorySize = directorySize;
    record.directoryOffset = directoryOffset;
    record.location = static_cast<std::size_t>(expectedStart - extensibleData);
    return record;
}

EndRecord classicEndRecord(ArchiveBytes archive, std::size_t location) {
    EndRecord record;
    record.location = location;
    record.directorySize = readLittle32(archive, location + 12);
    record.directoryOffset = readLittle32(archive, location + 16);
    return record;
}

std::optional<EndRecord> findEndRecord(ArchiveBytes archive) {
    const std::size_t size = archive.size();
    // Without a comment the record is the archive's last 22 bytes.
    if (size >= kEndRecordSize) {
        const std::size_t location = size - kEndRecordSize;
        if (startsWith(archive, location, kEndRecordSignature) &&
            readLittle16(archive, size - 2) == 0) {
            return withZip64Records(archive, classicEndRecord(archive, location));
        }
    }
    // Otherwise the last signature in the comment window wins, even one that
    // sits inside the comment itself.
    const std::size_t windowStart = positionBefore(size, kLongestComment + kEndRecordSize);
    if (size < windowStart + kEndRecordSignature.size()) return std::nullopt;
    for (std::size_t location = size - kEndRecordSignature.size() + 1; location-- > windowStart;) {
        if (!startsWith(archive, location, kEndRecordSignature)) continue;
        if (size - location < kEndRecordSize) return std::nullopt;
        return withZip64Records(archive, classicEndRecord(archive, location));
    }
    return std::nullopt;
}

struct Zip64Values {
    std::uint64_t uncompressedSize;
    std::uint64_t compressedSize;
    std::uint64_t localHeaderOffset;
};

// Walks the extra field; a ZIP64 field replaces whichever classic values are
// saturated, in the fixed order uncompressed size, compressed size, offset.
void applyExtraField(ArchiveBytes extra, Zip64Values& values) {
    while (extra.size() >= 4) {
        const std::uint16_t id = readLittle16(extra, 0);
        const std::uint16_t length = readLittle16(extra, 2);
        if (std::size_t{length} + 4 > extra.size()) {
            char message[64];
            std::snprintf(message, sizeof message, "Corrupt extra field %04x (size=%u)",
                          unsigned{id}, unsigned{length});
            throwBadZip(message);
        }
        if (id == kZip64ExtraId) {
            ArchiveBytes data = extra.subspan(4, length);
            const auto take = [&data](const char* field) {
                if (data.size() < 8)
                    throwBadZip(std::string("Corrupt zip64 extra field. ") + field + " not found.");
                const std::uint64_t value = readLittle64(data, 0);
                data = data.subspan(8);
                return value;
            };
            if (values.uncompressedSize == 0xFFFF'FFFF'FFFF'FFFF ||
                values.uncompressedSize == 0xFFFF'FFFF) {
                values.uncompressedSize = take("File size");
            }
            if (values.compressedSize == 0xFFFF'FFFF) values.compressedSize = take("Compress size");
            if (values.localHeaderOffset == 0xFFFF'FFFF)
                values.localHeaderOffset = take("Header offset");
        }
        extra = extra.subspan(std::size_t{length} + 4);
    }
}

// Reads sequentially through the directory's bytes; like a file, a read
// past the end returns what is left.
class DirectoryCursor {
  public:
    explicit DirectoryCursor(ArchiveBytes directory) : directory_(directory) {}
    ArchiveBytes read(std::size_t count) {
        const ArchiveBytes bytes = readAtMost(directory_, position_, count);
        position_ += bytes.size();
        return bytes;
    }

  private:
    ArchiveBytes directory_;    // the central directory's bytes
    std::size_t position_ = 0;  // next byte to read
};

ZipEntry readEntry(DirectoryCursor& cursor, ArchivePosition prependedBytes,
                   std::uint64_t& declaredLength) {
    const ArchiveBytes fixed = cursor.read(kDirectoryEntrySize);
    if (fixed.size() != kDirectoryEntrySize) throwBadZip("Truncated central directory");
    if (!startsWith(fixed, 0, kDirectoryEntrySignature))
        throwBadZip("Bad magic number for central directory");
    const auto extractVersion = std::to_integer<unsigned>(fixed[6]);
    const std::uint16_t nameLength = readLittle16(fixed, 28);
    const std::uint16_t extraLength = readLittle16(fixed, 30);
    const std::uint16_t commentLength = readLittle16(fixed, 32);
    declaredLength = kDirectoryEntrySize + std::uint64_t{nameLength} + extraLength + commentLength;

    ZipEntry entry;
    entry.flagBits = readLittle16(fixed, 8);
    entry.compressionMethod = readLittle16(fixed, 10);
    entry.crc32 = readLittle32(fixed, 16);
    entry.externalAttributes = readLittle32(fixed, 38);
    entry.storedName =
        decodeMemberName(cursor.read(nameLength), (entry.flagBits & kUtf8NameFlag) != 0);
    entry.name = std::string(nameBeforeNul(entry.storedName));
    const ArchiveBytes extra = cursor.read(extraLength);
    cursor.read(commentLength);
    if (extractVersion > kNewestExtractVersion) {
        char message[64];
        std::snprintf(message, sizeof message, "zip file version %.1f", extractVersion / 10.0);
        throw ArchiveError(ArchiveError::Kind::NotImplementedError, message);
    }
    Zip64Values values{readLittle32(fixed, 24), readLittle32(fixed, 20), readLittle32(fixed, 42)};
    applyExtraField(extra, values);
    entry.uncompressedSize = values.uncompressedSize;
    entry.compressedSize = values.compressedSize;
    entry.localHeaderOffset = ArchivePosition{values.localHeaderOffset} + prependedBytes;
    return entry;
}

// Each member ends where the member with the next higher offset (or the
// directory) begins; members sharing an offset end where it starts.
void markMemberEnds(std::vector<ZipEntry>& entries, ArchivePosition directoryStart) {
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&entries](std::size_t left, std::size_t right) {
        return entries[left].localHeaderOffset > entries[right].localHeaderOffset;
    });
    ArchivePosition end = directoryStart;
    for (const std::size_t index : order) {
        entries[index].nextHeaderOffset = end;
        end = entries[index].localHeaderOffset;
    }
}

}  // namespace

std::vector<ZipEntry> readZipDirectory(ArchiveBytes archive) {
    const std::optional<EndRecord> record = findEndRecord(archive);
    if (!record) throwBadZip("File is not a zip file");

    // Bytes in front of the archive (a launcher, say) shift every offset the
    // archive records by the same amount.
    ArchivePosition prependedBytes =
        ArchivePosition{record->location} - record->directorySize - record->directoryOffset;
    const ArchivePosition directoryStart =
        ArchivePosition{record->directoryOffset} + prependedBytes;
    if (directoryStart < 0) throwBadZip("Bad offset for central directory");

    DirectoryCursor cursor(
        readAtMost(archive, static_cast<std::size_t>(directoryStart), record->directorySize));
    std::vector<ZipEntry> entries;
    // The directory's byte size, not its entry count, says where it ends.
    for (std::uint64_t consumed = 0; consumed < record->directorySize;) {
        std::uint64_t declaredLength = 0;
        entries.push_back(readEntry(cursor, prependedBytes, declaredLength));
        consumed += declaredLength;
    }
    markMemberEnds(entries, directoryStart);
    return entries;
}

}  // namespace corvane::updater
