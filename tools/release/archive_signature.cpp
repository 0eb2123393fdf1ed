/*
 * Hashes the archive, signs the digest's hexadecimal text, and returns both with the size.
 */
#include "archive_signature.h"

#include <span>

#include "base64.h"
#include "sha256_digest.h"

namespace corvane::release {

ArchiveSignature signArchive(const Ed25519PrivateKey& key, const std::filesystem::path& archive) {
    const FileDigest digest = digestFile(archive);
    // Points into digest without copying, so digest must outlive the sign call below.
    const auto* digestText = reinterpret_cast<const unsigned char*>(digest.sha256Hex.data());
    const Ed25519PrivateKey::Signature signature =
        key.sign(std::span(digestText, digest.sha256Hex.size()));
    return {digest.sha256Hex, digest.size, base64Encode(signature)};
}

}  // namespace corvane::release
