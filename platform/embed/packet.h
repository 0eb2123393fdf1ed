#pragma once

#include <cstdint>
#include <vector>

namespace corvane::embed {

// A bridge port's number: 64 bits, handed to Python as a plain int.
using PortNumber = std::int64_t;

// One message on a bridge port. Each side owns its own copy.
using Packet = std::vector<std::uint8_t>;

}  // namespace corvane::embed
