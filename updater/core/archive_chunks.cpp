/*
 * Cuts a ZIP archive into consecutive pieces at its structural boundaries and hashes each piece as
 * well as the whole file. chunkArchive takes the size, findDirectory locates the central directory
 * from the records at the end, and boundariesOf walks its entries to collect where members,
 * entries and the trailing records begin. The pieces are then read in ascending order, so one pass
 * feeds both the piece hashes and the whole-file digest. Structural damage ends in an
 * ArchiveError, a failed read in a filesystem_error and an OpenSSL failure in a runtime_error.
 */
#include "archive_chunks.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "archive_bytes.h"
#include "bundle_integrity.h"
#include "open_file.h"

namespace corvane::updater {
namespace {

constexpr std::string_view kEndRecordSignature = "PK\x05\x06";
constexpr std::string_view kZip64LocatorSignature = "PK\x06\x07";
constexpr std::string_view kZip64EndRecordSignature = "PK\x06\x06";
constexpr std::string_view kDirectoryEntrySignature = "PK\x01\x02";
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// A classic 32-bit field holding this value defers to a 64-bit one in the ZIP64 end record or
// extra field.
constexpr std::uint32_t kZip64Marker = 0xFFFF'FFFF;
// Bounds one read while hashing, so a large member needs no buffer of its own size. It must stay
// above the longest central entry, which chunkArchive expects to get in a single read.
constexpr std::size_t kReadChunkBytes = 1024 * 1024;

[[noreturn]] void refuse(const std::string& message) {
    throw ArchiveError(ArchiveError::Kind::BadZipFile, message);
}

[[noreturn]] void failDigest() {
    throw std::runtime_error("SHA-256 is not available from OpenSSL");
}

// Ownership through this deleter frees the context even when a read or digest step throws midway.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

DigestContext newSha256() {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) failDigest();
    return context;
}

void update(EVP_MD_CTX* context, const void* bytes, std::size_t length) {
    if (EVP_DigestUpdate(context, bytes, length) != 1) failDigest();
}

// The array has room for OpenSSL's largest digest; SHA-256 fills the first 32 bytes and the rest
// stay zero, so callers copy only the part they need.
std::array<unsigned char, EVP_MAX_MD_SIZE> finish(EVP_MD_CTX* context) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1) failDigest();
    return digest;
}

std::string hexText(const unsigned char* bytes, std::size_t length) {
    constexpr char hexDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t index = 0; index < length; ++index) {
        text += hexDigits[bytes[index] >> 4];
        text += hexDigits[bytes[index] & 0x0F];
    }
    return text;
}

// Exactly `length` bytes at `offset`, or a fault: the file is as long as
// its size said.
std::vector<std::byte> readExactly(int descriptor, const std::filesystem::path& path,
                                   std::uint64_t offset, std::size_t length) {
    std::vector<std::byte> bytes(length);
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so each round continues from `done`. It takes an
    // explicit offset and ignores the descriptor's own position.
    while (done < length) {
        const ssize_t count = pread(descriptor, bytes.data() + done, length - done,
                                    static_cast<off_t>(offset + done));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw std::filesystem::filesystem_error(
                "cannot read file", path, std::error_code(errno, std::generic_category()));
        }
        // Zero means end of file; without this exit the loop would never finish.
        if (count == 0) refuse("the archive became shorter while it was read");
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The central directory's place, from the end record (and its ZIP64
// records when the classic one defers to them). Unlike a reader that
// tolerates data prepended to the archive, the offsets must be exact: an
// archive that needs correcting is simply not cut into pieces.
DirectoryPlace findDirectory(int descriptor, const std::filesystem::path& path,
                             std::uint64_t size) {
    if (size < kEndRecordSize) refuse("the file is too short to be a ZIP archive");
    // The comment length is a 16-bit field, so the end record starts within the last 22 + 65535 =
    // 65557 bytes. For a file of 100000 bytes the tail starts at 34443; a file no longer than that
    // limit is read from 0.
    const std::uint64_t tailStart =
        size > kEndRecordSize + kLongestComment ? size - kEndRecordSize - kLongestComment : 0;
    const std::vector<std::byte> tail =
        readExactly(descriptor, path, tailStart, static_cast<std::size_t>(size - tailStart));
    const ArchiveBytes bytes(tail);
    // Searches backwards from the last position where a whole record fits. The decrement in the
    // condition undoes the + 1, so a 22-byte tail tests just position 0.
    for (std::size_t at = bytes.size() - kEndRecordSize + 1; at-- > 0;) {
        if (!startsWith(bytes, at, kEndRecordSignature)) continue;
        // The comment must end exactly where the file does, so a chance signature is passed over
        // unless its length field fits too. With a 5-byte comment the record starts 27 bytes
        // before the end and this field must hold 5.
        if (readLittle16(bytes, at + 20) != bytes.size() - at - kEndRecordSize) continue;
        DirectoryPlace place{readLittle32(bytes, at + 16), readLittle32(bytes, at + 12)};
        const std::uint64_t recordOffset = tailStart + at;
        // One deferred field is enough to take both values from the ZIP64 record, which is found
        // through the locator directly before the end record.
        if (place.offset == kZip64Marker || place.size == kZip64Marker) {
            if (recordOffset < kZip64LocatorSize) refuse("a ZIP64 end record is missing");
            const std::vector<std::byte> locator =
                readExactly(descriptor, path, recordOffset - kZip64LocatorSize, kZip64LocatorSize);
            if (!startsWith(locator, 0, kZip64LocatorSignature))
                refuse("a ZIP64 locator is missing");
            const std::uint64_t zip64Offset = readLittle64(locator, 8);
            if (zip64Offset > size - kZip64EndRecordSize) refuse("the ZIP64 end record is outside");
            const std::vector<std::byte> record =
                readExactly(descriptor, path, zip64Offset, kZip64EndRecordSize);
            if (!startsWith(record, 0, kZip64EndRecordSignature))
                refuse("the ZIP64 end record is missing");
            place = {readLittle64(record, 48), readLittle64(record, 40)};
        }
        // Subtracting rather than adding keeps huge 64-bit values from wrapping around and passing
        // the check.
        if (place.offset > size || place.size > size - place.offset)
            refuse("the central directory lies outside the archive");
        return place;
    }
    refuse("no end record: not a ZIP archive");
}

// The local header offset a central entry names, through its ZIP64 extra
// field when the classic field defers to it.
std::uint64_t localHeaderOffset(ArchiveBytes entry, std::size_t nameLength,
                                std::size_t extraLength) {
    const std::uint32_t classic = readLittle32(entry, kCentralHeaderOffsetField);
    if (classic != kZip64Marker) return classic;
    ArchiveBytes extra = entry.subspan(kCentralEntryFixedBytes + nameLength, extraLength);
    while (extra.size() >= 4) {
        const std::uint16_t id = readLittle16(extra, 0);
        const std::uint16_t length = readLittle16(extra, 2);
        // Each extra field is a 2-byte id, a 2-byte length and that much data. A length beyond the
        // remaining bytes ends the search in the refusal below.
        if (length > extra.size() - 4) break;
        if (id == kZip64ExtraId) {
            // Only values whose classic field holds the marker are stored, in the order
            // uncompressed size, compressed size, header offset. With both sizes deferred the
            // offset sits at 4 + 8 + 8 = 20, so the field needs at least 24 bytes of data.
            std::size_t at = 4;
            if (readLittle32(entry, 24) == kZip64Marker) at += 8;  // uncompressed size
            if (readLittle32(entry, 20) == kZip64Marker) at += 8;  // compressed size
            if (at + 8 > 4u + length) break;
            return readLittle64(extra, at);
        }
        extra = extra.subspan(4u + length);
    }
    refuse("a ZIP64 header offset is missing");
}

// The sets are ordered and drop duplicates, so pieces come out in file order and two entries
// naming the same offset yield one start. Every central entry's position is in both sets.
struct Boundaries {
    std::set<std::uint64_t> starts;          // every piece's first byte
    std::set<std::uint64_t> centralEntries;  // the first bytes of central entries
};

Boundaries boundariesOf(int descriptor, const std::filesystem::path& path, std::uint64_t size) {
    const DirectoryPlace place = findDirectory(descriptor, path, size);
    const std::vector<std::byte> directory =
        readExactly(descriptor, path, place.offset, static_cast<std::size_t>(place.size));
    const ArchiveBytes bytes(directory);
    Boundaries boundaries;
    // Position 0 covers whatever precedes the first member, and the directory's end starts the
    // piece with the end records. An empty 22-byte archive gives {0, 0, 0, 22}, which collapses to
    // {0, 22}.
    boundaries.starts = {0, place.offset, place.offset + place.size, size};
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < kCentralEntryFixedBytes ||
            !startsWith(bytes, at, kDirectoryEntrySignature))
            refuse("a central directory entry is damaged");
        const std::size_t nameLength = readLittle16(bytes, at + 28);
        const std::size_t extraLength = readLittle16(bytes, at + 30);
        const std::size_t commentLength = readLittle16(bytes, at + 32);
        const std::size_t length =
            kCentralEntryFixedBytes + nameLength + extraLength + commentLength;
        if (length > bytes.size() - at) refuse("a central directory entry runs past its end");
        const std::uint64_t member =
            localHeaderOffset(bytes.subspan(at, length), nameLength, extraLength);
        // Keeping member starts below the directory means none can split a central entry, so each
        // entry stays one piece.
        if (member >= place.offset) refuse("a member lies after the central directory");
        boundaries.starts.insert(member);
        boundaries.starts.insert(place.offset + at);
        boundaries.centralEntries.insert(place.offset + at);
        at += length;
    }
    // The file's end starts no piece; left in, it would produce one of length 0.
    boundaries.starts.erase(size);
    return boundaries;
}

}  // namespace

// For a central entry the classic header offset is hashed as four zero bytes, so an entry whose
// member merely moved, say from 1000 to 5000, keeps its hash. An offset held in the ZIP64 extra
// field still counts. An entry shorter than the fixed part is hashed as it stands.
ChunkHash chunkHash(const unsigned char* bytes, std::size_t length, bool centralEntry) {
    const DigestContext context = newSha256();
    if (centralEntry && length >= kCentralEntryFixedBytes) {
        update(context.get(), bytes, kCentralHeaderOffsetField);
        const unsigned char zeros[4] = {};
        update(context.get(), zeros, sizeof zeros);
        update(context.get(), bytes + kCentralHeaderOffsetField + 4,
               length - kCentralHeaderOffsetField - 4);
    } else {
        update(context.get(), bytes, length);
    }
    const auto digest = finish(context.get());
    ChunkHash hash;
    std::copy_n(digest.begin(), kChunkHashBytes, hash.begin());
    return hash;
}

ChunkedArchive chunkArchive(const std::filesystem::path& path) {
    const OpenFile file(path);
    const int descriptor = file.descriptor();
    // The size is taken once, so bytes appended afterwards are not hashed.
    const off_t end = lseek(descriptor, 0, SEEK_END);
    if (end < 0) {
        throw std::filesystem::filesystem_error("cannot read file", path,
                                                std::error_code(errno, std::generic_category()));
    }
    ChunkedArchive archive;
    archive.size = static_cast<std::uint64_t>(end);
    const Boundaries boundaries = boundariesOf(descriptor, path, archive.size);

    const DigestContext whole = newSha256();
    std::vector<unsigned char> buffer;
    for (auto start = boundaries.starts.begin(); start != boundaries.starts.end(); ++start) {
        const auto next = std::next(start);
        ArchiveChunk chunk;
        chunk.offset = *start;
        // Each piece runs to the next start, the last one to the end of the file: starts {0, 100,
        // 300} in a file of 322 bytes give lengths 100, 200 and 22.
        chunk.length = (next == boundaries.starts.end() ? archive.size : *next) - *start;
        chunk.centralEntry = boundaries.centralEntries.contains(*start);
        // Pieces are read whole: a member's data is at most what a bundle
        // may hold, and usually a few KiB.
        const DigestContext piece = newSha256();
        std::uint64_t done = 0;
        while (done < chunk.length) {
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(kReadChunkBytes, chunk.length - done));
            const std::vector<std::byte> bytes =
                readExactly(descriptor, path, chunk.offset + done, count);
            const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
            update(whole.get(), raw, count);
            if (chunk.centralEntry) {
                // The hash leaves this field out, so its raw value is recorded beside it; that is
                // the ZIP64 marker when the extra field holds the offset. Three 16-bit lengths
                // plus the fixed part stay below 1 MiB, so `count` covers the whole entry here.
                chunk.headerOffset = readLittle32(bytes, kCentralHeaderOffsetField);
                chunk.hash = chunkHash(raw, count, true);
            } else {
                update(piece.get(), raw, count);
            }
            done += count;
        }
        if (!chunk.centralEntry) {
            const auto digest = finish(piece.get());
            std::copy_n(digest.begin(), kChunkHashBytes, chunk.hash.begin());
        }
        archive.chunks.push_back(chunk);
    }
    // The pieces adjoin without gaps from 0 to the size, which makes this the digest of the
    // complete file.
    const auto digest = finish(whole.get());
    archive.sha256Hex = hexText(digest.data(), 32);
    return archive;
}

}  // namespace corvane::updater
