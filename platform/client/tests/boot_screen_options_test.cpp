/*
 * Checks how boot screen options are read from loosely typed JSON: unusable values must fall back
 * to a default instead of throwing. Whole numbers are covered by a table of cases, while texts,
 * brightness and colours have plain tests.
 */
#include "platform/client/boot_screen_options.h"

#include <gtest/gtest.h>

namespace corvane::client {
namespace {

using nlohmann::json;
using Brightness = BootScreenOptions::Brightness;

// The label becomes part of the test's name, so it must be unique and use just letters, digits and
// underscores.
struct WholeNumberCase {
    const char* label;
    json value;
    long long expected;
};

class WholeNumberOption : public testing::TestWithParam<WholeNumberCase> {};

TEST_P(WholeNumberOption, ReadsIntegersRealsAndTextsElseZero) {
    const BootScreenOptions options(json{{"fade_out_duration", GetParam().value}});
    EXPECT_EQ(options.wholeNumber("fade_out_duration"), GetParam().expected);
}

// Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, but the text "2.5" is no integer
// and gives 0. Values beyond long long also give 0 instead of wrapping: the unsigned case, 2^64 -
// 1, would otherwise turn into -1.
INSTANTIATE_TEST_SUITE_P(
    Values, WholeNumberOption,
    testing::Values(WholeNumberCase{"integer", 300, 300}, WholeNumberCase{"text", "300", 300},
                    WholeNumberCase{"text_with_spaces", " 42 ", 42},
                    WholeNumberCase{"negative_text", "-7", -7}, WholeNumberCase{"real", 2.9, 2},
                    WholeNumberCase{"negative_real", -2.9, -2},
                    WholeNumberCase{"not_a_number", "abc", 0},
                    WholeNumberCase{"real_text", "2.5", 0}, WholeNumberCase{"boolean", true, 0},
                    WholeNumberCase{"null", nullptr, 0},
                    WholeNumberCase{"list", json::array({1}), 0},
                    WholeNumberCase{"too_large_text", "99999999999999999999", 0},
                    WholeNumberCase{"too_large_real", 1e300, 0},
                    WholeNumberCase{"too_large_unsigned", 18446744073709551615ULL, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST(BootScreenOptions, MissingKeysAndNonObjectsGiveDefaults) {
    EXPECT_EQ(BootScreenOptions().wholeNumber("spinner_size"), 0);
    EXPECT_EQ(BootScreenOptions(json::array({1, 2})).wholeNumber("spinner_size"), 0);
    // A value of the wrong kind counts as absent: 5 is not converted to "5".
    EXPECT_FALSE(BootScreenOptions(json{{"prepare_message", 5}}).text("prepare_message"));
    EXPECT_EQ(BootScreenOptions(json{{"prepare_message", "Hi"}}).text("prepare_message"), "Hi");
}

// The argument is the system's brightness. The first two checks pass the opposite of what they
// expect, so an ignored option would fail them.
TEST(BootScreenOptions, ThemeModeInAnyCaseElseTheSystemDecides) {
    EXPECT_EQ(BootScreenOptions(json{{"theme_mode", "DaRk"}}).brightness(Brightness::light),
              Brightness::dark);
    EXPECT_EQ(BootScreenOptions(json{{"theme_mode", "LIGHT"}}).brightness(Brightness::dark),
              Brightness::light);
    EXPECT_EQ(BootScreenOptions(json{{"theme_mode", "system"}}).brightness(Brightness::dark),
              Brightness::dark);
    EXPECT_EQ(BootScreenOptions().brightness(Brightness::light), Brightness::light);
}

// The brightness selects the key's suffix: "bgcolor" with dark reads "bgcolor_dark". A colour with
// no such key comes back empty.
TEST(BootScreenOptions, ColourOptionsPickTheVariantOfTheBrightness) {
    const BootScreenOptions options(json{{"bgcolor_dark", "#101010"}, {"bgcolor_light", "white"}});
    EXPECT_EQ(options.colour("bgcolor", Brightness::dark), "#101010");
    EXPECT_EQ(options.colour("bgcolor", Brightness::light), "white");
    EXPECT_FALSE(options.colour("spinner_color", Brightness::light));
}

}  // namespace
}  // namespace corvane::client
