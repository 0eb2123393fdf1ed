// Reads a deflated member of the signed archive in one call with libdeflate,
// which inflates about twice as fast as zlib's streaming inflate.
//
// libdeflate and zlib do not refuse exactly the same malformed streams, and
// an archive's answers must be zipfile's (that is zlib's) until its digest
// has matched the signed one. So this reader serves only comparisons whose
// answer counts once the digest has matched, and it never decides a fault:
// it answers only for a member that libdeflate inflates to exactly the size
// the directory records, with the CRC-32 it records. Everything else (a
// stream libdeflate refuses, one that inflates to another length or another
// CRC, a member too large to hold, stored data) is left to readZipMember,
// whose answer is zipfile's.
#pragma once

#include <cstddef>
#include <vector>

#include "archive_bytes.h"
#include "zip_directory.h"
#include "zip_member_reader.h"

struct libdeflate_decompressor;

namespace corvane::updater {

// A libdeflate decompressor and the buffer it inflates into, reused from
// member to member by one thread.
class MemberAtOnceInflater {
  public:
    MemberAtOnceInflater();
    ~MemberAtOnceInflater();
    MemberAtOnceInflater(const MemberAtOnceInflater&) = delete;
    MemberAtOnceInflater& operator=(const MemberAtOnceInflater&) = delete;

    // Streams the content of the deflated `entry` into `sink` and answers
    // true, or answers false without calling `sink` when the member is not
    // one this reader answers for (see above). Throws what openZipMember
    // throws, and what `sink` throws.
    bool read(ArchiveBytes archive, const ZipEntry& entry, MemberContentSink& sink);

  private:
    libdeflate_decompressor* decompressor_;  // owned
    std::vector<std::byte> content_;         // grows up to the largest member read at once
};

}  // namespace corvane::updater
