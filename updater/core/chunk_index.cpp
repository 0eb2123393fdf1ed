/*
 * Turns a chunked archive into its compact binary index and back. Encoding appends fields to a
 * byte vector; decoding takes them in the same order through a bounds-checked cursor, so the two
 * must change together. Piece offsets are not stored: the decoder rebuilds them by adding up the
 * lengths, which works only because the pieces are in archive order and leave no gaps. Input that
 * breaks the format ends in a ChunkIndexError, not in a partial result.
 */
#include "chunk_index.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace corvane::updater {
namespace {

constexpr std::string_view kMagic = "TAVOIDX1";
constexpr std::size_t kDigestBytes = 32;
// A LEB128 value of 64 bits takes at most ten bytes.
constexpr int kLongestVarint = 10;

// Appends the lowest `bytes` bytes of the value, lowest first, whatever the machine's byte order;
// higher bytes are dropped.
void putLittle(std::vector<std::byte>& out, std::uint64_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) {
        out.push_back(static_cast<std::byte>(value & 0xFF));
        value >>= 8;
    }
}

// Seven bits go into each byte, lowest first, and the top bit says that more follow. 300 becomes
// AC 02; zero still takes one byte.
void putVarint(std::vector<std::byte>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::byte>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::byte>(value));
}

// Capitals are refused too, as the digest is kept in lowercase throughout.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    throw ChunkIndexError("the archive digest is not lowercase hexadecimal");
}

// A cursor over bytes it does not own: the caller's buffer must outlive it and the spans it hands
// out. The position never passes the end.
class Reader {
  public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::span<const std::byte> take(std::size_t count) {
        // Compares with what is left instead of adding to the position, so a huge count cannot
        // wrap around and pass.
        if (bytes_.size() - position_ < count) throw ChunkIndexError("the index ends too early");
        const auto taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }
    std::uint64_t little(int count) {
        const auto bytes = take(static_cast<std::size_t>(count));
        std::uint64_t value = 0;
        // Goes from the last byte to the first, since the highest byte is stored last: 2C 01 gives
        // 0x012C, which is 300.
        for (int index = count; index-- > 0;)
            value = value << 8 | std::to_integer<std::uint64_t>(bytes[index]);
        return value;
    }
    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int index = 0; index < kLongestVarint; ++index) {
            const auto byte = std::to_integer<std::uint64_t>(take(1)[0]);
            // Nine bytes have filled 63 bits, so the tenth can add only the top one. A larger
            // value would overflow, and a continuation bit here is refused by the same test.
            if (index == kLongestVarint - 1 && byte > 1)
                throw ChunkIndexError("a piece length does not fit 64 bits");
            value |= (byte & 0x7F) << (7 * index);
            if ((byte & 0x80) == 0) return value;
        }
        throw ChunkIndexError("a piece length does not fit 64 bits");
    }
    std::size_t remaining() const { return bytes_.size() - position_; }

  private:
    std::span<const std::byte> bytes_;  // the whole index
    std::size_t position_ = 0;          // the next byte to read
};

}  // namespace

std::vector<std::byte> encodeChunkIndex(const ChunkedArchive& archive) {
    std::vector<std::byte> out;
    for (char letter : kMagic) out.push_back(static_cast<std::byte>(letter));
    putLittle(out, archive.size, 8);
    // Checked before the loop below, which reads two digits for each of the 32 bytes.
    if (archive.sha256Hex.size() != 2 * kDigestBytes)
        throw ChunkIndexError("the archive digest is not 64 hexadecimal digits");
    for (std::size_t index = 0; index < kDigestBytes; ++index) {
        out.push_back(static_cast<std::byte>(hexValue(archive.sha256Hex[2 * index]) << 4 |
                                             hexValue(archive.sha256Hex[2 * index + 1])));
    }
    putLittle(out, archive.chunks.size(), 8);
    for (const ArchiveChunk& chunk : archive.chunks) {
        // The lowest bit carries the kind and the rest the length: a central entry of 60 bytes is
        // stored as 121, a single byte, and any other piece of 60 bytes as 120.
        putVarint(out, chunk.length << 1 | (chunk.centralEntry ? 1 : 0));
        for (unsigned char byte : chunk.hash) out.push_back(static_cast<std::byte>(byte));
        if (chunk.centralEntry) putLittle(out, chunk.headerOffset, 4);
    }
    return out;
}

ChunkedArchive decodeChunkIndex(std::span<const std::byte> bytes) {
    Reader reader(bytes);
    const auto magic = reader.take(kMagic.size());
    if (!std::equal(magic.begin(), magic.end(), kMagic.begin(), kMagic.end(),
                    [](std::byte a, char b) { return a == static_cast<std::byte>(b); }))
        throw ChunkIndexError("not a bundle index");
    ChunkedArchive archive;
    archive.size = reader.little(8);
    constexpr char hexDigits[] = "0123456789abcdef";
    for (std::byte byte : reader.take(kDigestBytes)) {
        // High digit first and in lowercase, the form the encoder accepts, so a decoded archive
        // can be encoded again.
        archive.sha256Hex += hexDigits[std::to_integer<unsigned>(byte) >> 4];
        archive.sha256Hex += hexDigits[std::to_integer<unsigned>(byte) & 0x0F];
    }
    const std::uint64_t count = reader.little(8);
    // Every piece takes at least this many bytes of the index, so a count
    // the index cannot hold is refused before anything is reserved.
    if (count > reader.remaining() / (1 + kChunkHashBytes))
        throw ChunkIndexError("the index announces more pieces than it holds");
    archive.chunks.reserve(static_cast<std::size_t>(count));
    std::uint64_t offset = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        ArchiveChunk chunk;
        const std::uint64_t lengthAndKind = reader.varint();
        chunk.centralEntry = (lengthAndKind & 1) != 0;
        chunk.length = lengthAndKind >> 1;
        if (chunk.length == 0) throw ChunkIndexError("a piece is empty");
        // The offset field takes bytes 42 to 45 of an entry, so with at least 46 bytes a patch to
        // it stays inside the piece.
        if (chunk.centralEntry && chunk.length < kCentralEntryFixedBytes)
            throw ChunkIndexError("a central directory entry is too short");
        const auto hash = reader.take(kChunkHashBytes);
        std::transform(hash.begin(), hash.end(), chunk.hash.begin(),
                       [](std::byte byte) { return std::to_integer<unsigned char>(byte); });
        // Present for central entries only; reading it for another kind would swallow the start of
        // the next piece.
        if (chunk.centralEntry) chunk.headerOffset = static_cast<std::uint32_t>(reader.little(4));
        // The offset never exceeds the archive size, so the subtraction cannot wrap, and neither
        // can the sum below.
        if (chunk.length > archive.size - offset)
            throw ChunkIndexError("the pieces are longer than the archive");
        chunk.offset = offset;
        offset += chunk.length;
        archive.chunks.push_back(chunk);
    }
    // The loop has ruled out too many bytes; this rules out too few. An archive of size zero with
    // no pieces passes.
    if (offset != archive.size) throw ChunkIndexError("the pieces do not cover the archive");
    if (reader.remaining() != 0) throw ChunkIndexError("bytes follow the last piece");
    return archive;
}

}  // namespace corvane::updater
