// The developer-mode socket's frames on any byte stream, cut into chunks of
// changing sizes: the packets do not depend on where the stream is cut, a
// bad length fails at the same frame either way, and the packets framed
// again give back the bytes they came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/client/length_prefixed_frames.h"

using namespace corvane::client;
using corvane::fuzz::require;

namespace {

struct Decoded {
    std::vector<Packet> packets;
    bool failed = false;
    bool insideFrame = false;
};

// Feeds `stream` in chunks whose sizes follow `firstChunk`, 2 * size + 1
// modulo a prime, so that every cut position turns up across inputs.
Decoded decodeInChunks(std::span<const std::uint8_t> stream, std::size_t firstChunk) {
    Decoded decoded;
    FrameDecoder decoder;
    std::size_t chunk = firstChunk;
    try {
        while (!stream.empty()) {
            const std::size_t take = std::min(chunk, stream.size());
            decoder.feed(stream.first(take), decoded.packets);
            stream = stream.subspan(take);
            chunk = (2 * chunk + 1) % 61 + 1;
        }
    } catch (const FramingError&) {
        decoded.failed = true;
        return decoded;
    }
    decoded.insideFrame = decoder.insideFrame();
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    const Decoded whole = decodeInChunks(stream, size + 1);
    const Decoded pieces = decodeInChunks(stream, size == 0 ? 1 : data[0] % 7 + 1);
    require(whole.packets == pieces.packets, "packets do not depend on the cuts");
    require(whole.failed == pieces.failed, "a bad length fails wherever the cut is");
    require(whole.insideFrame == pieces.insideFrame, "a partial frame is seen wherever the cut is");

    std::vector<std::uint8_t> framedAgain;
    for (const Packet& packet : whole.packets) {
        const std::vector<std::uint8_t> frame = encodeFrame(packet);
        framedAgain.insert(framedAgain.end(), frame.begin(), frame.end());
    }
    require(framedAgain.size() <= size && std::equal(framedAgain.begin(), framedAgain.end(), data),
            "the packets framed again are the stream's start");
    return 0;
}
