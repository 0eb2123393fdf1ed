#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "packet.h"

namespace corvane::client {

// Developer mode's framing: a 4-byte unsigned big-endian length N, then N
// bytes; 1 <= N <= 16 MiB.
inline constexpr std::size_t kMaxFrameLength = 16 * 1024 * 1024;

// A frame length that cannot be skipped safely: the connection must close.
class FramingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws FramingError for an empty or oversized packet.
std::vector<std::uint8_t> encodeFrame(const Packet& packet);

// Cuts a byte stream, arriving in chunks of any size, into packets.
class FrameDecoder {
  public:
    // Appends the packets completed by `bytes` to `packets`. Throws
    // FramingError on a bad length; the decoder is then unusable.
    void feed(std::span<const std::uint8_t> bytes, std::vector<Packet>& packets);

    // True while part of a frame has arrived and the rest has not.
    bool insideFrame() const { return !header_.empty() || expected_ > 0; }

  private:
    // Header bytes of the frame being read (fewer than four).
    std::vector<std::uint8_t> header_;
    // Body length of the frame being read; 0 while reading a header.
    std::size_t expected_ = 0;
    // Body bytes read so far.
    Packet body_;
};

}  // namespace corvane::client
