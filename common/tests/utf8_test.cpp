#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::common {
namespace {

struct Utf8Case {
    const char* what;
    std::string text;
    std::size_t flawAt;  // the text's size for well-formed text
    Utf8Fault fault;
};

// The boundaries of each sequence length, and each way Python's strict
// decoder refuses bytes (its reason for `bytes.decode()` in the comment).
const std::vector<Utf8Case> kCases = {
    {"empty", "", 0, Utf8Fault::none},
    {"ASCII with a NUL", std::string("a\0b", 3), 3, Utf8Fault::none},
    {"two bytes, lowest and highest", "\xc2\x80\xdf\xbf", 4, Utf8Fault::none},
    {"three bytes, lowest, before and after the surrogates, highest",
     "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", 12, Utf8Fault::none},
    {"four bytes, lowest and U+10FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", 8, Utf8Fault::none},
    // b'\x80': invalid start byte
    {"lone continuation byte", "ab\x80", 2, Utf8Fault::invalidStartByte},
    // b'\xc0\xaf': invalid start byte (C0 and C1 only begin overlong forms)
    {"overlong two-byte form", "\xc0\xaf", 0, Utf8Fault::invalidStartByte},
    // b'\xf5\x80\x80\x80': invalid start byte (above U+10FFFF whatever follows)
    {"lead beyond F4", "\xf5\x80\x80\x80", 0, Utf8Fault::invalidStartByte},
    {"FF", "x\xff", 1, Utf8Fault::invalidStartByte},
    // b'\xe0\x80\x80': invalid continuation byte
    {"overlong three-byte form", "\xe0\x80\x80", 0, Utf8Fault::invalidContinuationByte},
    // b'\xed\xa0\x80': invalid continuation byte
    {"surrogate", "ok\xed\xa0\x80", 2, Utf8Fault::invalidContinuationByte},
    // b'\xf0\x80\x80\x80': invalid continuation byte
    {"overlong four-byte form", "\xf0\x80\x80\x80", 0, Utf8Fault::invalidContinuationByte},
    // b'\xf4\x90\x80\x80': invalid continuation byte
    {"above U+10FFFF", "\xf4\x90\x80\x80", 0, Utf8Fault::invalidContinuationByte},
    // b'caf\xe9.txt': invalid continuation byte
    {"Latin-1 e acute inside a word", "caf\xe9.txt", 3, Utf8Fault::invalidContinuationByte},
    // b'\xe2\x82': unexpected end of data
    {"cut inside a sequence", "\xe2\x82", 0, Utf8Fault::unexpectedEndOfData},
    // b'\xf0\x90': unexpected end of data
    {"cut after a well-formed second byte", "a\xf0\x90", 1, Utf8Fault::unexpectedEndOfData},
    // b'\xe0\x80': invalid continuation byte, not end of data: the second byte is already wrong
    {"cut after a wrong second byte", "\xe0\x80", 0, Utf8Fault::invalidContinuationByte},
};

TEST(Utf8, FindsTheFirstFlawAndSaysWhyAsPythonDoes) {
    for (const Utf8Case& example : kCases) {
        SCOPED_TRACE(example.what);
        const Utf8Flaw flaw = firstUtf8Flaw(example.text);
        EXPECT_EQ(flaw.position, example.flawAt);
        EXPECT_EQ(flaw.fault, example.fault);
        EXPECT_EQ(isValidUtf8(example.text), example.fault == Utf8Fault::none);
    }
}

TEST(Utf8, MeasuresTheFirstSequence) {
    EXPECT_EQ(firstUtf8Sequence("").length, 0u);
    EXPECT_EQ(firstUtf8Sequence("").fault, Utf8Fault::none);
    EXPECT_EQ(firstUtf8Sequence("a\xc3\xa9").length, 1u);
    EXPECT_EQ(firstUtf8Sequence("\xc3\xa9z").length, 2u);
    EXPECT_EQ(firstUtf8Sequence("\xe2\x82\xac").length, 3u);
    EXPECT_EQ(firstUtf8Sequence("\xf0\x9f\x98\x80!").length, 4u);
    const Utf8Sequence broken = firstUtf8Sequence("\xc3(");
    EXPECT_EQ(broken.length, 0u);
    EXPECT_EQ(broken.fault, Utf8Fault::invalidContinuationByte);
}

TEST(Utf8, AsciiIsBelow0x80) {
    EXPECT_TRUE(isAscii(""));
    EXPECT_TRUE(isAscii(std::string("a/b.py\0\x7f", 8)));
    EXPECT_FALSE(isAscii("caf\xc3\xa9"));
    EXPECT_FALSE(isAscii("\x80"));
}

}  // namespace
}  // namespace corvane::common
