#include "common/strict_base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::common {
namespace {

struct Base64Case {
    std::string text;
    std::optional<std::string> bytes;  // nothing: refused
};

const std::vector<Base64Case> kCases = {
    // RFC 4648 section 10, and the two ends of the alphabet.
    {"", ""},
    {"Zg==", "f"},
    {"Zm8=", "fo"},
    {"Zm9v", "foo"},
    {"Zm9vYg==", "foob"},
    {"Zm9vYmE=", "fooba"},
    {"Zm9vYmFy", "foobar"},
    {"+/+/", "\xfb\xff\xbf"},
    {"AAA=", std::string("\0\0", 2)},
    {"e30=", "{}"},
    // Characters outside the alphabet, white space included.
    {"Zm9v!mFy", std::nullopt},
    {"Zm9v YmFy", std::nullopt},
    {"Zm9v\nYmFy", std::nullopt},
    {std::string("Zm9vYmF\0", 8), std::nullopt},
    {"Zm9-YmFy", std::nullopt},  // the URL-safe alphabet is another one
    {"Zm9_YmFy", std::nullopt},
    // A length that is not a multiple of four: padding left out or extra.
    {"Zg", std::nullopt},
    {"Zm8", std::nullopt},
    {"Zg=", std::nullopt},
    {"Zg===", std::nullopt},
    // Padding anywhere but the last one or two places.
    {"Z===", std::nullopt},
    {"====", std::nullopt},
    {"Zg==Zg==", std::nullopt},
    {"Z=g=", std::nullopt},
    {"=Zm9", std::nullopt},
};

TEST(StrictBase64, DecodesStandardBase64AndRefusesEverythingElse) {
    for (const Base64Case& example : kCases) {
        SCOPED_TRACE("\"" + example.text + "\"");
        EXPECT_EQ(decodeStrictBase64(example.text), example.bytes);
    }
}

}  // namespace
}  // namespace corvane::common
