#pragma once

#include <cstdint>
#include <vector>

namespace corvane::client {

// One protocol packet: an opaque byte array to every transport.
using Packet = std::vector<std::uint8_t>;

}  // namespace corvane::client
