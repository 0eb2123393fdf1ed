#include "zip_member_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "bundle_integrity.h"
#include "member_name_text.h"

namespace corvane::updater {
namespace {

constexpr std::string_view kLocalHeaderSignature = "PK\x03\x04";
constexpr std::size_t kLocalHeaderSize = 30;

constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kCompressedPatchFlag = 0x0020;
constexpr std::uint16_t kStrongEncryptionFlag = 0x0040;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;

constexpr std::uint16_t kStoredMethod = 0;
constexpr std::uint16_t kDeflateMethod = 8;
constexpr std::uint16_t kBzip2Method = 12;
constexpr std::uint16_t kLzmaMethod = 14;

// zipfile's ZipExtFile.read() asks for this much per step (its MAX_N is
// written `1 << 31 - 1`, which is 1 << 30) and reads compressed data in
// blocks of at least MIN_READ_SIZE. Keeping both makes every fault surface
// after exactly as much data as it does there.
constexpr std::uint64_t kReadStepLimit = std::uint64_t{1} << 30;
constexpr std::uint64_t kSmallestRead = 4096;

constexpr std::size_t kInflateOutputSize = 64 * 1024;

[[noreturn]] void fail(ArchiveError::Kind kind, const std::string& message) {
    throw ArchiveError(kind, message);
}

}  // namespace

std::size_t openZipMember(ArchiveBytes archive, const ZipEntry& entry) {
    const ArchivePosition offset = entry.localHeaderOffset;
    if (offset < std::numeric_limits<std::int64_t>::min() ||
        offset > std::numeric_limits<std::int64_t>::max()) {
        fail(ArchiveError::Kind::OverflowError, "Python int too large to convert to C ssize_t");
    }
    if (offset < 0) {
        fail(ArchiveError::Kind::ValueError,
             "negative seek value " + std::to_string(static_cast<std::int64_t>(offset)));
    }
    const auto position = static_cast<std::uint64_t>(offset);
    if (position > archive.size() || archive.size() - position < kLocalHeaderSize) {
        fail(ArchiveError::Kind::BadZipFile, "Truncated file header");
    }
    const ArchiveBytes header =
        archive.subspan(static_cast<std::size_t>(position), kLocalHeaderSize);
    if (!startsWith(header, 0, kLocalHeaderSignature))
        fail(ArchiveError::Kind::BadZipFile, "Bad magic number for file header");
    const std::uint16_t localFlags = readLittle16(header, 6);
    const std::uint16_t nameLength = readLittle16(header, 26);
    const std::uint16_t extraLength = readLittle16(header, 28);

    std::size_t cursor = static_cast<std::size_t>(position) + kLocalHeaderSize;
    const ArchiveBytes localName = readAtMost(archive, cursor, nameLength);
    cursor += localName.size();
    cursor += readAtMost(archive, cursor, extraLength).size();

    if ((entry.flagBits & kCompressedPatchFlag) != 0) {
        fail(ArchiveError::Kind::NotImplementedError, "compressed patched data (flag bit 5)");
    }
    if ((entry.flagBits & kStrongEncryptionFlag) != 0) {
        fail(ArchiveError::Kind::NotImplementedError, "strong encryption (flag bit 6)");
    }
    if (decodeMemberName(localName, (localFlags & kUtf8NameFlag) != 0) != entry.storedName) {
        fail(ArchiveError::Kind::BadZipFile, "File name in directory " +
                                                 quotedText(entry.storedName) + " and header " +
                                                 quotedBytes(localName) + " differ.");
    }
    // A member whose data would run into the next member is how overlapping
    // "zip bombs" multiply their output.
    if (ArchivePosition{cursor} + entry.compressedSize > entry.nextHeaderOffset) {
        fail(ArchiveError::Kind::BadZipFile,
             "Overlapped entries: " + quotedText(entry.storedName) + " (possible zip bomb)");
    }
    if ((entry.flagBits & kEncryptedFlag) != 0) {
        fail(ArchiveError::Kind::RuntimeError,
             "File " + quotedText(entry.name) + " is encrypted, password required for extraction");
    }
    switch (entry.compressionMethod) {
        case kStoredMethod:
        case kDeflateMethod:
            break;
        case kBzip2Method:
            fail(ArchiveError::Kind::NotImplementedError,
                 "compression type 12 (bzip2) is not read by this updater");
        case kLzmaMethod:
            fail(ArchiveError::Kind::NotImplementedError,
                 "compression type 14 (lzma) is not read by this updater");
        default:
            fail(ArchiveError::Kind::NotImplementedError,
                 "That compression method is not supported");
    }
    return cursor;
}

namespace {

// The state of one ZipExtFile while its content is read to the end.
class MemberStream {
  public:
    MemberStream(ArchiveBytes archive, const ZipEntry& entry, std::size_t dataStart,
                 MemberContentSink& sink)
        : archive_(archive),
          entry_(entry),
          sink_(sink),
          position_(dataStart),
          compressedLeft_(entry.compressedSize),
          contentLeft_(entry.uncompressedSize),
          crc_(crc32_z(0, nullptr, 0)) {}

    void readStored() {
        while (!finished_) {
            const ArchiveBytes data = readCompressed(kReadStepLimit);
            finished_ = compressedLeft_ == 0;
            deliver(data);
            endStep();
        }
    }

    void readDeflated(Inflater& inflater) {
        // The decoder's unconsumed input runs from here to position_.
        std::size_t unconsumedStart = position_;
        while (!finished_) {
            const std::uint64_t unconsumed = position_ - unconsumedStart;
            if (kReadStepLimit > unconsumed) readCompressed(kReadStepLimit - unconsumed);
            const ArchiveBytes data =
                archive_.subspan(unconsumedStart, position_ - unconsumedStart);
            const bool streamEnded =
                decompress(inflater, data, std::max(kReadStepLimit, kSmallestRead));
            const std::size_t leftover = inflater.stream().avail_in;
            unconsumedStart = position_ - leftover;
            finished_ = streamEnded || (compressedLeft_ == 0 && leftover == 0);
            if (finished_) flush(inflater);
            endStep();
        }
    }

  private:
    // At least a block, at most what the member has left; what the archive
    // no longer holds is simply missing, and a read that finds nothing while
    // the member still expects data means the archive was cut short.
    ArchiveBytes readCompressed(std::uint64_t wanted) {
        if (compressedLeft_ == 0) return {};
        const std::uint64_t count = std::min(std::max(wanted, kSmallestRead), compressedLeft_);
        const ArchiveBytes data = readAtMost(archive_, position_, count);
        position_ += data.size();
        compressedLeft_ -= data.size();
        if (data.empty()) fail(ArchiveError::Kind::EOFError, "");
        return data;
    }

    // Content beyond the size the directory records is dropped, as zipfile
    // drops it.
    void deliver(std::span<const std::byte> piece) {
        const std::size_t kept =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), contentLeft_));
        if (kept == 0) return;
        const auto* bytes = reinterpret_cast<const Bytef*>(piece.data());
        crc_ = crc32_z(crc_, bytes, kept);
        contentLeft_ -= kept;
        sink_.consume(piece.first(kept));
    }

    void endStep() {
        if (contentLeft_ == 0) finished_ = true;
        if (finished_ && crc_ != entry_.crc32) {
            fail(ArchiveError::Kind::BadZipFile, "Bad CRC-32 for file " + quotedText(entry_.name));
        }
    }

    // One decompressobj.decompress(data, limit) call: true at the end of the
    // deflate stream.
    bool decompress(Inflater& inflater, ArchiveBytes data, std::uint64_t limit) {
        z_stream& stream = inflater.stream();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        for (std::uint64_t produced = 0; produced < limit;) {
            const std::span<std::byte> output = inflater.output().first(static_cast<std::size_t>(
                std::min<std::uint64_t>(inflater.output().size(), limit - produced)));
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            const int status = inflate(&stream, Z_SYNC_FLUSH);
            if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) {
                fail(ArchiveError::Kind::ZlibError,
                     "Error " + std::to_string(status) + " while decompressing data: " +
                         (stream.msg != nullptr ? stream.msg : "invalid input data"));
            }
            const std::size_t written = output.size() - stream.avail_out;
            produced += written;
            deliver(output.first(written));
            if (status == Z_STREAM_END) {
                stream.avail_in = 0;  // anything after the stream is no longer its input
                return true;
            }
            if (stream.avail_out != 0) break;
        }
        return false;
    }

    // decompressobj.flush(): whatever output the decoder still holds. It
    // reports no damage; a cut-off stream shows up as a CRC mismatch instead.
    void flush(Inflater& inflater) {
        z_stream& stream = inflater.stream();
        stream.avail_in = 0;
        for (;;) {
            const std::span<std::byte> output = inflater.output();
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            const int status = inflate(&stream, Z_FINISH);
            deliver(output.first(output.size() - stream.avail_out));
            if (status != Z_OK && status != Z_BUF_ERROR) return;
            if (stream.avail_out != 0) return;
        }
    }

    ArchiveBytes archive_;          // the whole archive
    const ZipEntry& entry_;         // the member being read
    MemberContentSink& sink_;       // where the content goes
    std::size_t position_;          // next compressed byte to read
    std::uint64_t compressedLeft_;  // compressed bytes the member may still read
    std::uint64_t contentLeft_;     // content bytes the member may still produce
    std::uint32_t crc_;             // CRC-32 of the content so far
    bool finished_ = false;         // the member's end has been reached
};

}  // namespace

Inflater::Inflater() : output_(kInflateOutputSize) {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() { inflateEnd(&stream_); }

void Inflater::restart() { inflateReset(&stream_); }

void readZipMember(ArchiveBytes archive, const ZipEntry& entry, Inflater& inflater,
                   MemberContentSink& sink) {
    const std::size_t dataStart = openZipMember(archive, entry);
    MemberStream stream(archive, entry, dataStart, sink);
    if (entry.compressionMethod == kStoredMethod) {
        stream.readStored();
    } else {
        inflater.restart();
        stream.readDeflated(inflater);
    }
}

}  // namespace corvane::updater
