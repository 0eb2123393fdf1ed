#include "zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "common/utf8.h"
#include "input_file.h"
#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kZip64EndLocatorSignature = 0x07064b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kVersionClassic = 20;  // 2.0: deflate and folders
constexpr std::uint16_t kVersionZip64 = 45;    // 4.5: ZIP64 fields
constexpr std::uint16_t kMadeByUnix = 3 << 8;  // external attributes hold a Unix mode
constexpr std::uint16_t kFlagUtf8Name = 0x0800;

// 1980-01-01 00:00:00, the first moment MS-DOS dates can hold: a constant,
// so the archive does not depend on when or from what files it was made.
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

constexpr std::uint32_t kFileAttributes = 0100644u << 16;
constexpr std::uint32_t kDirectoryAttributes = (040755u << 16) | 0x10;  // 0x10: MS-DOS folder bit

constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

constexpr std::size_t kChunkSize = 1 << 16;

// Little-endian record builder.
class Record {
  public:
    Record& u16(std::uint16_t value) { return put(value, 2); }
    Record& u32(std::uint32_t value) { return put(value, 4); }
    Record& u64(std::uint64_t value) { return put(value, 8); }
    Record& text(std::string_view value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    Record& append(const Record& other) {
        bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
        return *this;
    }
    std::span<const unsigned char> bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

  private:
    Record& put(std::uint64_t value, int byteCount) {
        for (int index = 0; index < byteCount; ++index) {
            bytes_.push_back(static_cast<unsigned char>(value >> (8 * index)));
        }
        return *this;
    }
    std::vector<unsigned char> bytes_;
};

std::uint16_t narrow16(std::size_t value) { return static_cast<std::uint16_t>(value); }
std::uint32_t narrow32(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// A raw deflate stream (no zlib header, as ZIP stores it), ended on scope exit.
class RawDeflate {
  public:
    RawDeflate() {
        if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw ReleaseError("cannot start deflate compression (zlib failure)");
        }
    }
    ~RawDeflate() { deflateEnd(&stream_); }
    RawDeflate(const RawDeflate&) = delete;
    RawDeflate& operator=(const RawDeflate&) = delete;
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
};

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& archivePath, ZipLimits limits)
    : limits_(limits), file_(archivePath) {}

void ZipWriter::checkNewName(std::string_view name, bool directory) {
    if (name.empty() || name.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw ReleaseError("archive member name " + inQuotes(name) + " is empty or too long");
    }
    if (!common::isValidUtf8(name)) {
        throw ReleaseError("archive member name " + inQuotes(name) + " is not UTF-8");
    }
    if ((name.back() == '/') != directory) {
        throw ReleaseError("archive member name " + inQuotes(name) +
                           (directory ? " must end in '/'" : " must not end in '/'"));
    }
    if (!names_.emplace(name).second) {
        throw ReleaseError("archive member " + inQuotes(name) + " is added twice");
    }
}

void ZipWriter::addDirectory(std::string_view name) {
    checkNewName(name, true);
    Entry entry;
    entry.name = name;
    entry.flags = common::isAscii(name) ? 0 : kFlagUtf8Name;
    entry.method = kMethodStored;
    entry.localHeaderOffset = file_.position();
    entry.versionNeeded = exceeds(entry.localHeaderOffset) ? kVersionZip64 : kVersionClassic;
    entry.externalAttributes = kDirectoryAttributes;
    writeLocalHeader(entry, false);
    entries_.push_back(std::move(entry));
}

void ZipWriter::addFile(std::string_view name, const std::filesystem::path& source) {
    checkNewName(name, false);
    InputFile input(source, InputFile::Links::Refuse);
    const std::uint64_t declaredSize = input.size();
    const std::uint64_t packedSize =
        addDeflated(name, declaredSize,
                    [&input](std::span<unsigned char> buffer) { return input.read(buffer); });
    if (packedSize != declaredSize) {
        throw ReleaseError(inQuotes(source) + " changed while it was being packed");
    }
}

void ZipWriter::addBytes(std::string_view name, std::span<const unsigned char> content) {
    checkNewName(name, false);
    addDeflated(name, content.size(), [&content](std::span<unsigned char> buffer) {
        const std::size_t count = std::min(buffer.size(), content.size());
        std::copy_n(content.begin(), count, buffer.begin());
        content = content.subspan(count);
        return count;
    });
}

std::uint64_t ZipWriter::addDeflated(std::string_view name, std::uint64_t declaredSize,
                                     const ChunkSource& source) {
    Entry entry;
    entry.name = name;
    entry.flags = common::isAscii(name) ? 0 : kFlagUtf8Name;
    entry.method = kMethodDeflated;
    entry.localHeaderOffset = file_.position();
    entry.externalAttributes = kFileAttributes;
    // The local header is written before the data, so whether its sizes need
    // ZIP64 is decided from the largest size deflate can produce for this
    // input. compressBound covers a zlib header and trailer on top of that.
    const bool sizesInZip64 = exceeds(declaredSize) || exceeds(compressBound(declaredSize));
    entry.versionNeeded =
        sizesInZip64 || exceeds(entry.localHeaderOffset) ? kVersionZip64 : kVersionClassic;
    writeLocalHeader(entry, sizesInZip64);

    RawDeflate deflater;
    z_stream& stream = deflater.stream();
    std::vector<unsigned char> input(kChunkSize);
    std::vector<unsigned char> output(kChunkSize);
    uLong crc = crc32_z(0, nullptr, 0);
    for (bool finished = false; !finished;) {
        const std::size_t count = source(input);
        crc = crc32_z(crc, input.data(), count);
        entry.uncompressedSize += count;
        finished = count == 0;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(count);
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            // With a valid stream and output space deflate cannot fail.
            deflate(&stream, finished ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t produced = output.size() - stream.avail_out;
            file_.write(std::span(output).first(produced));
            entry.compressedSize += produced;
        } while (stream.avail_out == 0);
    }
    entry.crc32 = static_cast<std::uint32_t>(crc);

    const bool sizesFit = !exceeds(entry.uncompressedSize) && !exceeds(entry.compressedSize);
    if (!sizesInZip64 && !sizesFit) {
        // Only a source that grew past its declared size gets here.
        throw ReleaseError("archive member " + inQuotes(name) + " grew while it was being packed");
    }
    // Complete the local header: CRC-32 at offset 14, then the sizes either
    // in the classic fields or in the ZIP64 extra field after the name.
    file_.overwriteAt(entry.localHeaderOffset + 14, Record().u32(entry.crc32).bytes());
    if (sizesInZip64) {
        file_.overwriteAt(entry.localHeaderOffset + 30 + entry.name.size() + 4,
                          Record().u64(entry.uncompressedSize).u64(entry.compressedSize).bytes());
    } else {
        file_.overwriteAt(entry.localHeaderOffset + 18, Record()
                                                            .u32(narrow32(entry.compressedSize))
                                                            .u32(narrow32(entry.uncompressedSize))
                                                            .bytes());
    }
    const std::uint64_t packedSize = entry.uncompressedSize;
    entries_.push_back(std::move(entry));
    return packedSize;
}

void ZipWriter::writeLocalHeader(const Entry& entry, bool sizesInZip64) {
    Record extra;
    if (sizesInZip64) {
        // Sizes are filled in after the data; the classic fields say "see ZIP64".
        extra.u16(kZip64ExtraId).u16(16).u64(0).u64(0);
    }
    const std::uint32_t classicSize = sizesInZip64 ? kZip64Marker32 : 0;
    Record header;
    header.u32(kLocalHeaderSignature)
        .u16(entry.versionNeeded)
        .u16(entry.flags)
        .u16(entry.method)
        .u16(kDosTime)
        .u16(kDosDate)
        .u32(0)  // CRC-32, completed after the data
        .u32(classicSize)
        .u32(classicSize)
        .u16(narrow16(entry.name.size()))
        .u16(narrow16(extra.size()))
        .text(entry.name)
        .append(extra);
    file_.write(header.bytes());
}

void ZipWriter::writeCentralHeader(const Entry& entry) {
    // The ZIP64 extra field holds exactly the values whose classic field is
    // the marker, in this fixed order.
    Record extra;
    const bool bigUncompressed = exceeds(entry.uncompressedSize);
    const bool bigCompressed = exceeds(entry.compressedSize);
    const bool bigOffset = exceeds(entry.localHeaderOffset);
    if (bigUncompressed || bigCompressed || bigOffset) {
        Record values;
        if (bigUncompressed) {
            values.u64(entry.uncompressedSize);
        }
        if (bigCompressed) {
            values.u64(entry.compressedSize);
        }
        if (bigOffset) {
            values.u64(entry.localHeaderOffset);
        }
        extra.u16(kZip64ExtraId).u16(narrow16(values.size())).append(values);
    }
    Record header;
    header.u32(kCentralHeaderSignature)
        .u16(kMadeByUnix | entry.versionNeeded)
        .u16(entry.versionNeeded)
        .u16(entry.flags)
        .u16(entry.method)
        .u16(kDosTime)
        .u16(kDosDate)
        .u32(entry.crc32)
        .u32(bigCompressed ? kZip64Marker32 : narrow32(entry.compressedSize))
        .u32(bigUncompressed ? kZip64Marker32 : narrow32(entry.uncompressedSize))
        .u16(narrow16(entry.name.size()))
        .u16(narrow16(extra.size()))
        .u16(0)  // comment length
        .u16(0)  // disk number start
        .u16(0)  // internal attributes
        .u32(entry.externalAttributes)
        .u32(bigOffset ? kZip64Marker32 : narrow32(entry.localHeaderOffset))
        .text(entry.name)
        .append(extra);
    file_.write(header.bytes());
}

void ZipWriter::writeEndRecords(std::uint64_t directoryOffset, std::uint64_t directorySize) {
    const std::uint64_t count = entries_.size();
    const bool manyEntries = count > limits_.largestClassicCount;
    const bool bigSize = exceeds(directorySize);
    const bool bigOffset = exceeds(directoryOffset);
    if (manyEntries || bigSize || bigOffset) {
        const std::uint64_t recordOffset = file_.position();
        Record zip64End;
        zip64End.u32(kZip64EndRecordSignature)
            .u64(44)  // size of the rest of this record
            .u16(kMadeByUnix | kVersionZip64)
            .u16(kVersionZip64)
            .u32(0)  // this disk
            .u32(0)  // disk holding the central directory
            .u64(count)
            .u64(count)
            .u64(directorySize)
            .u64(directoryOffset);
        Record locator;
        locator.u32(kZip64EndLocatorSignature)
            .u32(0)  // disk holding the ZIP64 end record
            .u64(recordOffset)
            .u32(1);  // total number of disks
        file_.write(zip64End.bytes());
        file_.write(locator.bytes());
    }
    const auto classicCount = manyEntries ? kZip64Marker16 : narrow16(count);
    Record end;
    end.u32(kEndRecordSignature)
        .u16(0)  // this disk
        .u16(0)  // disk holding the central directory
        .u16(classicCount)
        .u16(classicCount)
        .u32(bigSize ? kZip64Marker32 : narrow32(directorySize))
        .u32(bigOffset ? kZip64Marker32 : narrow32(directoryOffset))
        .u16(0);  // comment length
    file_.write(end.bytes());
}

void ZipWriter::finish() {
    const std::uint64_t directoryOffset = file_.position();
    for (const Entry& entry : entries_) {
        writeCentralHeader(entry);
    }
    writeEndRecords(directoryOffset, file_.position() - directoryOffset);
    file_.syncAndClose();
}

}  // namespace corvane::release
