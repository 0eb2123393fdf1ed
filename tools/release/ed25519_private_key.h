// The maker's Ed25519 signing key. The private half lives only in a PEM
// (PKCS#8) file readable by its owner; the public half is handed to the
// updater as base64 of its 32 raw bytes.
#pragma once

#include <openssl/types.h>

#include <array>
#include <filesystem>
#include <memory>
#include <span>

namespace corvane::release {

class Ed25519PrivateKey {
  public:
    using PublicKey = std::array<unsigned char, 32>;
    using Signature = std::array<unsigned char, 64>;

    static Ed25519PrivateKey generate();

    // Reads an unencrypted PEM private key. Throws ReleaseError naming the
    // file when it is unreadable, not a PEM private key, encrypted, or a key
    // of another type.
    static Ed25519PrivateKey loadPem(const std::filesystem::path& path);

    // Writes the key as PEM PKCS#8 to a new file of mode 0600. An existing
    // file is never overwritten; on failure nothing is left at `path`.
    void savePem(const std::filesystem::path& path) const;

    PublicKey publicKey() const;
    Signature sign(std::span<const unsigned char> message) const;

  private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const;
    };
    explicit Ed25519PrivateKey(EVP_PKEY* key) : key_(key) {}

    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;  // never null
};

}  // namespace corvane::release
