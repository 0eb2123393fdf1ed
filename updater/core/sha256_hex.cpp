/*
 * Computes SHA-256 digests as lower-case hex text, either of bytes in memory with one OpenSSL call
 * or of a file fed through a context chunk by chunk. Both ways end in hexText, so equal content
 * gives equal text. A failing OpenSSL call throws std::runtime_error and a failing open or read a
 * filesystem_error; a partial digest is not returned.
 */
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "bundle_integrity.h"
#include "open_file.h"

namespace corvane::updater {
namespace {

// Big enough that the system calls cost nothing beside the hashing, small
// enough that hashing a 300 MiB archive costs no memory worth counting.
constexpr std::size_t kFileDigestChunkSize = 1024 * 1024;

[[noreturn]] void failDigest() {
    throw std::runtime_error("SHA-256 is not available from OpenSSL");
}

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// Writes two digits per byte, high half first: 0xA7 gives "a7", and 0x05 keeps its zero as "05".
std::string hexText(const unsigned char* digest, unsigned int length) {
    constexpr char hexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int index = 0; index < length; ++index) {
        text += hexDigits[digest[index] >> 4];
        text += hexDigits[digest[index] & 0x0F];
    }
    return text;
}

}  // namespace

std::string sha256Hex(std::span<const std::byte> bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        failDigest();
    }
    return hexText(digest.data(), length);
}

std::string sha256HexOfFile(const std::filesystem::path& path) {
    const OpenFile file(path);
    const DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) failDigest();
    std::vector<std::byte> chunk(kFileDigestChunkSize);
    for (;;) {
        const ssize_t count = read(file.descriptor(), chunk.data(), chunk.size());
        if (count < 0) {
            // A signal interrupted the read before it delivered a byte, so trying again skips
            // nothing.
            if (errno == EINTR) continue;
            throw std::filesystem::filesystem_error(
                "cannot read file", path, std::error_code(errno, std::generic_category()));
        }
        if (count == 0) break;
        // Only the first `count` bytes are new; after a short read the rest of the buffer still
        // holds older data.
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(count)) != 1)
            failDigest();
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) failDigest();
    return hexText(digest.data(), length);
}

}  // namespace corvane::updater
