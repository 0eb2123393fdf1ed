#include "base64.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/strict_base64.h"

namespace corvane::release {
namespace {

struct Base64Case {
    std::string bytes;
    std::string text;
};

void PrintTo(const Base64Case& value, std::ostream* out) { *out << '"' << value.text << '"'; }

class Base64Test : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, EncodesWithStandardAlphabetAndPadding) {
    const std::string& bytes = GetParam().bytes;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(base64Encode(std::span(data, bytes.size())), GetParam().text);
}

// RFC 4648 section 10, plus bytes that reach "+", "/" and the high bits.
INSTANTIATE_TEST_SUITE_P(Rfc4648AndAlphabetEnds, Base64Test,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                           Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg=="},
                                           Base64Case{"fooba", "Zm9vYmE="},
                                           Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{"\xfb\xff\xbf", "+/+/"},
                                           Base64Case{std::string("\x00\x00", 2), "AAA="}));

// Whatever we write, the strict reading that the product applies to Base64
// gives back, whatever the length's remainder by three.
TEST(Base64RoundTrip, TheStrictDecoderReadsBackEveryLength) {
    std::string bytes;
    for (int length = 0; length <= 66; ++length) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(common::decodeStrictBase64(base64Encode(std::span(data, bytes.size()))), bytes)
            << length << " bytes";
        bytes.push_back(static_cast<char>(length * 37 + 200));
    }
}

}  // namespace
}  // namespace corvane::release
