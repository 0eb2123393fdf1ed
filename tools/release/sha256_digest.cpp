#include "sha256_digest.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <vector>

#include "input_file.h"
#include "release_error.h"

namespace corvane::release {

void Sha256Digest::ContextDeleter::operator()(EVP_MD_CTX* context) const {
    EVP_MD_CTX_free(context);
}

Sha256Digest::Sha256Digest() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw ReleaseError("cannot start a SHA-256 digest (OpenSSL failure)");
    }
}

void Sha256Digest::update(std::span<const unsigned char> bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
        throw ReleaseError("SHA-256 digest failed (OpenSSL failure)");
    }
}

std::string Sha256Digest::finishHex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
        throw ReleaseError("SHA-256 digest failed (OpenSSL failure)");
    }
    constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
        hex += hexDigits[digest[index] >> 4];
        hex += hexDigits[digest[index] & 0x0f];
    }
    return hex;
}

FileDigest digestFile(const std::filesystem::path& path) {
    InputFile file(path);
    Sha256Digest sha256;
    std::vector<unsigned char> chunk(1 << 16);
    FileDigest result;
    for (;;) {
        const std::size_t count = file.read(chunk);
        if (count == 0) {
            break;
        }
        sha256.update(std::span(chunk).first(count));
        result.size += count;
    }
    result.sha256Hex = sha256.finishHex();
    return result;
}

}  // namespace corvane::release
