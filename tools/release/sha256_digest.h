// SHA-256 of archives. The release record and the signature are made over
// the lowercase hexadecimal digest text, which the updater recomputes.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace corvane::release {

// Incremental SHA-256, so archives of any size are hashed in chunks.
class Sha256Digest {
  public:
    Sha256Digest();
    void update(std::span<const unsigned char> bytes);
    // Lowercase hexadecimal digest; the object is spent afterwards.
    std::string finishHex();

  private:
    struct ContextDeleter {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;  // OpenSSL digest state
};

struct FileDigest {
    std::string sha256Hex;   // 64 lowercase hexadecimal characters
    std::uint64_t size = 0;  // bytes hashed
};

// Reads `path` in chunks and hashes it. Throws ReleaseError when it cannot be
// read or is not a regular file.
FileDigest digestFile(const std::filesystem::path& path);

}  // namespace corvane::release
