// How an archive is bound to the maker: its SHA-256 written as 64 lowercase
// hexadecimal characters, and an Ed25519 signature over those ASCII
// characters (not over the archive itself).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "ed25519_private_key.h"

namespace corvane::release {

struct ArchiveSignature {
    std::string sha256Hex;        // lowercase hexadecimal digest of the archive
    std::uint64_t size = 0;       // bytes in the archive
    std::string signatureBase64;  // standard base64, padded: 88 characters
};

// Reads the archive in chunks; throws ReleaseError when it cannot.
ArchiveSignature signArchive(const Ed25519PrivateKey& key, const std::filesystem::path& archive);

}  // namespace corvane::release
