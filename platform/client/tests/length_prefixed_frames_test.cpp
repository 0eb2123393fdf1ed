/*
 * Checks the framing of packets on a byte stream: a four-byte big-endian length, then that many
 * bytes. The decoder keeps its state between feeds and appends each finished packet to the
 * caller's list, so the stream may be cut anywhere.
 */
#include "platform/client/length_prefixed_frames.h"

#include <gtest/gtest.h>

namespace corvane::client {
namespace {

Packet bytesOf(const std::string& text) { return Packet(text.begin(), text.end()); }

TEST(LengthPrefixedFrames, EncodesBigEndianLengthThenBytes) {
    const auto frame = encodeFrame(bytesOf("abc"));
    EXPECT_EQ(frame, (std::vector<std::uint8_t>{0, 0, 0, 3, 'a', 'b', 'c'}));
}

TEST(LengthPrefixedFrames, RefusesEmptyAndOversizedPackets) {
    EXPECT_THROW(encodeFrame(Packet()), FramingError);
    // The limit itself is still allowed; one byte more is refused.
    EXPECT_THROW(encodeFrame(Packet(kMaxFrameLength + 1)), FramingError);
    EXPECT_NO_THROW(encodeFrame(Packet(kMaxFrameLength)));
}

TEST(LengthPrefixedFrames, DecodesFramesSplitAtEveryByte) {
    std::vector<std::uint8_t> stream;
    for (const auto* text : {"first", "x", "third packet"}) {
        const auto frame = encodeFrame(bytesOf(text));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    FrameDecoder decoder;
    std::vector<Packet> packets;
    // One byte per feed cuts the stream inside the length headers as well as inside the packets.
    for (std::uint8_t byte : stream) decoder.feed(std::span(&byte, 1), packets);
    EXPECT_EQ(packets,
              (std::vector<Packet>{bytesOf("first"), bytesOf("x"), bytesOf("third packet")}));
    EXPECT_FALSE(decoder.insideFrame());

    FrameDecoder whole;
    std::vector<Packet> again;
    whole.feed(stream, again);
    EXPECT_EQ(again, packets);
}

TEST(LengthPrefixedFrames, KnowsWhenTheStreamStopsInsideAFrame) {
    FrameDecoder decoder;
    std::vector<Packet> packets;
    // The header announces five bytes and one has come, so there is no packet yet.
    const std::vector<std::uint8_t> partial{0, 0, 0, 5, 'a'};
    decoder.feed(partial, packets);
    EXPECT_TRUE(packets.empty());
    EXPECT_TRUE(decoder.insideFrame());
}

TEST(LengthPrefixedFrames, ABadLengthIsAnError) {
    // A length of 0 and one of 0x01000001, or 16777217, are both refused from the header alone,
    // before any packet byte arrives.
    for (const std::vector<std::uint8_t>& header :
         {std::vector<std::uint8_t>{0, 0, 0, 0},
          std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01}}) {
        FrameDecoder decoder;
        std::vector<Packet> packets;
        EXPECT_THROW(decoder.feed(header, packets), FramingError);
    }
}

}  // namespace
}  // namespace corvane::client
