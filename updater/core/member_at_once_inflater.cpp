#include "member_at_once_inflater.h"

#include <libdeflate.h>

#include <cstdint>
#include <new>

namespace corvane::updater {
namespace {

constexpr std::uint16_t kDeflateMethod = 8;

// Larger members are left to the streaming reader, so the buffer stays
// small whatever a directory claims: this reader runs before the digest
// is known.
constexpr std::uint64_t kLargestMemberAtOnce = 8 * 1024 * 1024;

}  // namespace

MemberAtOnceInflater::MemberAtOnceInflater() : decompressor_(libdeflate_alloc_decompressor()) {
    if (decompressor_ == nullptr) throw std::bad_alloc();
}

MemberAtOnceInflater::~MemberAtOnceInflater() { libdeflate_free_decompressor(decompressor_); }

bool MemberAtOnceInflater::read(ArchiveBytes archive, const ZipEntry& entry,
                                MemberContentSink& sink) {
    if (entry.compressionMethod != kDeflateMethod || entry.uncompressedSize > kLargestMemberAtOnce)
        return false;
    const std::size_t dataStart = openZipMember(archive, entry);
    const ArchiveBytes data = readAtMost(archive, dataStart, entry.compressedSize);
    // A member cut short by the archive's end is the streaming reader's to
    // report.
    if (data.size() != entry.compressedSize) return false;

    const auto size = static_cast<std::size_t>(entry.uncompressedSize);
    if (content_.size() < size) content_.resize(size);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // With the consumed count asked for, data after the stream's end is
    // allowed, as zlib allows it.
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor_, data.data(), data.size(), content_.data(), size, &consumed, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != size) return false;
    if (libdeflate_crc32(0, content_.data(), size) != entry.crc32) return false;
    sink.consume(std::span<const std::byte>(content_.data(), size));
    return true;
}

}  // namespace corvane::updater
