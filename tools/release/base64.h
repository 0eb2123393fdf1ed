// Standard base64 (RFC 4648 alphabet, with "=" padding, no line breaks): the
// text form of public keys and signatures that the updater decodes strictly.
// OpenSSL's block encoder writes exactly that.
#pragma once

#include <span>
#include <string>

namespace corvane::release {

std::string base64Encode(std::span<const unsigned char> bytes);

}  // namespace corvane::release
