/*
 * Assembles ZIP archives byte by byte, with overrides that let a header contradict the data it
 * describes. For each member buildTestZip writes a local header and the encoded data to one
 * buffer, and the matching central entry to a second. The second buffer is then appended to the
 * first, followed by the optional ZIP64 end records, the classic end record and the comment.
 * Offsets are taken from the first buffer's length as it grows, so the order of the appends
 * matters.
 */
#include "test_zip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace corvane::updater::testing {
namespace {

// Little-endian, as ZIP stores its numbers, and bits above the low 16 are dropped: 0x0314 becomes
// the bytes 14 03.
void put16(std::string& out, std::uint64_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}
// Low half first, to keep the whole value little-endian.
void put64(std::string& out, std::uint64_t value) {
    put32(out, value & 0xFFFF'FFFF);
    put32(out, value >> 32);
}

// Explicit data wins over the method. A method other than deflate leaves the content unencoded, so
// a member can claim method 12 and still hold plain bytes.
std::string encodedData(const TestMember& member) {
    if (member.data) return *member.data;
    if (member.method == kDeflateMethod) return deflated(member.content);
    return member.content;
}

}  // namespace

std::string deflated(const std::string& content) {
    z_stream stream{};
    // Negative window bits select raw deflate without the zlib header and checksum, which is the
    // form ZIP members hold.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to
    // complete.
    std::string out(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out has to be read before deflateEnd; the resize cuts the unused part of the
    // worst-case buffer.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked after deflateEnd so that the stream is released before the throw.
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

std::uint32_t crcOf(const std::string& content) {
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
}

std::string buildTestZip(const TestArchive& archive) {
    std::string body;  // offsets are relative to here; `prepended` comes in front
    std::string directory;
    for (const TestMember& member : archive.members) {
        const std::string data = encodedData(member);
        // Taken before the header is appended. A first member named "a" with 5 stored bytes takes
        // 30 + 1 + 5 bytes, so the second starts at 36.
        const std::uint64_t offset = body.size();
        // An overridden CRC goes into both the local header and the central entry.
        const std::uint32_t crc = member.crc.value_or(crcOf(member.content));
        const std::string localName = member.localName.value_or(member.name);

        body += "PK\x03\x04";
        put16(body, member.extractVersion);
        put16(body, member.localFlags.value_or(member.flags));
        put16(body, member.method);
        put32(body, 0);  // time and date
        put32(body, crc);
        // The local header gets the real sizes; the size overrides below affect the central entry
        // only.
        put32(body, data.size());
        put32(body, member.content.size());
        put16(body, localName.size());
        put16(body, 0);
        body += localName;
        body += data;

        const std::uint64_t compressedSize = member.compressedSize.value_or(data.size());
        const std::uint64_t uncompressedSize =
            member.uncompressedSize.value_or(member.content.size());
        const std::uint64_t headerOffset = member.headerOffset.value_or(offset);
        std::string extra;
        if (member.zip64Extra) {
            // Tag 1 is the ZIP64 extra, and 24 is the length of its three 8-byte values. The
            // uncompressed size comes first here, the reverse of the central entry's order.
            put16(extra, 0x0001);
            put16(extra, 24);
            put64(extra, uncompressedSize);
            put64(extra, compressedSize);
            put64(extra, headerOffset);
        }
        extra += member.extraAfter;

        directory += "PK\x01\x02";
        directory += static_cast<char>(20);
        directory += static_cast<char>(3);  // made on Unix
        directory += static_cast<char>(member.extractVersion);
        directory += static_cast<char>(0);
        put16(directory, member.flags);
        put16(directory, member.method);
        put32(directory, 0);
        put32(directory, crc);
        // A saturated field sends the reader to the ZIP64 extra for the value. Without the extra,
        // put32 keeps only the low 32 bits.
        put32(directory, member.zip64Extra ? 0xFFFF'FFFF : compressedSize);
        put32(directory, member.zip64Extra ? 0xFFFF'FFFF : uncompressedSize);
        put16(directory, member.name.size());
        put16(directory, extra.size());
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, member.zip64Extra ? 0xFFFF'FFFF : headerOffset);
        directory += member.name;
        directory += extra;
    }
    // Must be computed before the directory is appended, while the body's length is still the
    // place where the directory starts.
    const std::uint64_t directoryOffset = archive.directoryOffset.value_or(body.size());
    const std::uint64_t directorySize = archive.directorySize.value_or(directory.size());
    body += directory;
    if (archive.zip64EndRecords) {
        const std::uint64_t recordOffset = body.size();
        body += "PK\x06\x06";
        // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put64(body, 44);
        put16(body, 45);
        put16(body, 45);
        put32(body, 0);
        put32(body, 0);
        put64(body, archive.members.size());
        put64(body, archive.members.size());
        put64(body, directorySize);
        put64(body, directoryOffset);
        body += "PK\x06\x07";
        put32(body, 0);
        // Counted from the start of the body, like the other offsets, so prepended bytes do not
        // change it.
        put64(body, recordOffset);
        put32(body, archive.zip64DiskCount);
    }
    body += "PK\x05\x06";
    put16(body, 0);
    put16(body, 0);
    put16(body, archive.zip64EndRecords ? 0xFFFF : archive.members.size());
    put16(body, archive.zip64EndRecords ? 0xFFFF : archive.members.size());
    put32(body, archive.zip64EndRecords ? 0xFFFF'FFFF : directorySize);
    put32(body, archive.zip64EndRecords ? 0xFFFF'FFFF : directoryOffset);
    // Only the declared length can be overridden; the comment itself is written whole.
    put16(body, archive.commentLength.value_or(archive.comment.size()));
    body += archive.comment;
    return archive.prepended + body;
}

}  // namespace corvane::updater::testing
