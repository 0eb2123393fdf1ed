#include "base64.h"

#include <openssl/evp.h>

#include <climits>

#include "release_error.h"

namespace corvane::release {

std::string base64Encode(std::span<const unsigned char> bytes) {
    // OpenSSL counts in int; what we encode is keys and signatures.
    if (bytes.size() > INT_MAX / 4 * 3) throw ReleaseError("too many bytes for base64 text");
    // Four characters per three bytes or part of three, and the NUL that
    // EVP_EncodeBlock ends with.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace corvane::release
