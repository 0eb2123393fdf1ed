// Reads one member's content the way zipfile.ZipFile.open(member).read()
// does on the same bytes: the same local header checks, the same limits on
// how much is read and produced, the same CRC check, and the same faults.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <span>
#include <vector>

#include "archive_bytes.h"
#include "zip_directory.h"

namespace corvane::updater {

// Receives a member's content in order, in pieces of any size.
class MemberContentSink {
  public:
    virtual void consume(std::span<const std::byte> piece) = 0;

  protected:
    ~MemberContentSink() = default;
};

// A raw-deflate decoder and its output buffer, reused from member to member
// by one thread.
class Inflater {
  public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // A fresh stream, as a new zlib.decompressobj(-15) starts.
    void restart();
    z_stream& stream() { return stream_; }
    std::span<std::byte> output() { return output_; }

  private:
    z_stream stream_{};              // zlib's state; window and tables stay allocated
    std::vector<std::byte> output_;  // where each inflate call writes
};

// Where the member's data starts in the archive, after the local header
// checks that ZipFile.open() makes, in its order; throws ArchiveError with
// the exception it raises.
std::size_t openZipMember(ArchiveBytes archive, const ZipEntry& entry);

// Streams the content of `entry` into `sink`. Throws ArchiveError with the
// exception zipfile would raise. Compression methods other than stored and
// deflate are refused (NotImplementedError): the release tool writes deflate
// only, and zipfile's bzip2 and LZMA support is not reproduced here.
void readZipMember(ArchiveBytes archive, const ZipEntry& entry, Inflater& inflater,
                   MemberContentSink& sink);

}  // namespace corvane::updater
