/*
 * Writes and reads frames made of a four-byte length and a body. The decoder switches between two
 * states, header while expected_ is 0 and body otherwise. It keeps partial data in its members, so
 * a frame may be spread over many feed calls and one call may complete several.
 */
#include "length_prefixed_frames.h"

#include <algorithm>
#include <string>

namespace corvane::client {
namespace {

void checkLength(std::size_t length) {
    if (length < 1 || length > kMaxFrameLength) {
        throw FramingError("frame length " + std::to_string(length) + " is outside 1.." +
                           std::to_string(kMaxFrameLength));
    }
}

}  // namespace

std::vector<std::uint8_t> encodeFrame(const Packet& packet) {
    checkLength(packet.size());
    const auto length = static_cast<std::uint32_t>(packet.size());
    std::vector<std::uint8_t> frame;
    frame.reserve(4 + packet.size());
    // Highest byte first: a length of 300 is sent as 0, 0, 1, 44.
    frame.push_back(static_cast<std::uint8_t>(length >> 24));
    frame.push_back(static_cast<std::uint8_t>(length >> 16));
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
    frame.insert(frame.end(), packet.begin(), packet.end());
    return frame;
}

void FrameDecoder::feed(std::span<const std::uint8_t> bytes, std::vector<Packet>& packets) {
    while (!bytes.empty()) {
        if (expected_ == 0) {
            const std::size_t take = std::min<std::size_t>(4 - header_.size(), bytes.size());
            header_.insert(header_.end(), bytes.begin(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            if (header_.size() < 4) return;
            const std::size_t length = (std::size_t{header_[0]} << 24) |
                                       (std::size_t{header_[1]} << 16) |
                                       (std::size_t{header_[2]} << 8) | std::size_t{header_[3]};
            header_.clear();
            // Must come before the reserve, or a corrupt header could ask for almost 4 GiB; it
            // also keeps 0 free to mean "reading a header".
            checkLength(length);
            expected_ = length;
            body_.clear();
            body_.reserve(length);
        }
        // Takes no more than this body lacks: with 6 of 10 bytes read, a chunk of 9 gives 4, and
        // the other 5 start the next frame.
        const std::size_t take = std::min(expected_ - body_.size(), bytes.size());
        body_.insert(body_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (body_.size() == expected_) {
            packets.push_back(std::move(body_));
            body_ = Packet();
            expected_ = 0;
        }
    }
}

}  // namespace corvane::client
