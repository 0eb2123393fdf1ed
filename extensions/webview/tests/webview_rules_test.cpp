/*
 * Checks the rules by which the web view extension reads its arguments, refuses navigations,
 * resolves file addresses and accepts console messages. The tests call free functions and a
 * console script object directly, so they need no widget or running page. Most rules are laid out
 * as tables of inputs and expected results, and each table loop streams the input into the failure
 * message so that a failing row can be told apart.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "extensions/webview/local_file_path.h"
#include "extensions/webview/method_arguments.h"
#include "extensions/webview/navigation_prevention.h"
#include "platform/webview/console_message.h"
#include "platform/webview/console_script.h"

namespace corvane::extensions::webview {
namespace {

using corvane::webview::JavaScriptMode;
using corvane::webview::LoadRequestMethod;
using nlohmann::json;

// The " post" row fixes that the text is not trimmed, unlike texts read as whole numbers: the
// space makes it differ from "post", so it falls back to get.
TEST(WebViewRules, LoadRequestMethodIsPostOnlyForPostInAnyCase) {
    const struct {
        std::optional<std::string> text;
        LoadRequestMethod expected;
    } cases[] = {
        {"post", LoadRequestMethod::post},      {"POST", LoadRequestMethod::post},
        {"Post", LoadRequestMethod::post},      {"get", LoadRequestMethod::get},
        {"GET", LoadRequestMethod::get},        {"put", LoadRequestMethod::get},
        {" post", LoadRequestMethod::get},      {"", LoadRequestMethod::get},
        {std::nullopt, LoadRequestMethod::get},
    };
    for (const auto& example : cases)
        EXPECT_EQ(parseLoadRequestMethod(example.text), example.expected)
            << example.text.value_or("(none)");
}

// Unlike the request method, an unknown mode has no default: the result is empty, which lets the
// caller leave the current mode alone.
TEST(WebViewRules, JavaScriptModeIsDisabledOrUnrestrictedInAnyCase) {
    const struct {
        std::optional<std::string> text;
        std::optional<JavaScriptMode> expected;
    } cases[] = {
        {"disabled", JavaScriptMode::disabled},
        {"Disabled", JavaScriptMode::disabled},
        {"UNRESTRICTED", JavaScriptMode::unrestricted},
        {"unrestricted", JavaScriptMode::unrestricted},
        {"none", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(parseJavaScriptMode(example.text), example.expected)
            << example.text.value_or("(none)");
}

TEST(WebViewRules, PreventLinksRefusesAddressesBeginningWithATextItem) {
    const json links = {"https://ads.", 3, nullptr, {{"a", 1}}, "file:///secret"};
    const struct {
        const json* preventLinks;
        std::string address;
        bool refused;
    } cases[] = {
        {&links, "https://ads.example.org/banner", true},
        {&links, "https://ads.", true},
        {&links, "https://www.example.org/", false},
        {&links, "HTTPS://ADS.example.org/", false},  // case-sensitive
        {&links, "http://ads.example.org/", false},
        {&links, "file:///secret/key", true},
        {&links, "3", false},  // not a text: ignored
        {nullptr, "https://ads.example.org/", false},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(shouldPreventNavigation(example.preventLinks, example.address), example.refused)
            << example.address;
    }
    const json empty = json::array();
    EXPECT_FALSE(shouldPreventNavigation(&empty, "https://ads.example.org/"));
    // The value equals a prefix of the tested address, so only the check for a list keeps it from
    // refusing the navigation.
    const json notAList = "https://ads.";
    EXPECT_FALSE(shouldPreventNavigation(&notAList, "https://ads.example.org/"));
}

TEST(WebViewRules, WholeNumbersFromIntegersRealsAndTexts) {
    // "huge" and "too_long" reach the range limit by different routes: 1e300 is a real number past
    // 2^63, while the twenty nines are a text that overflows during parsing.
    const json arguments = {{"integer", 12},        {"negative", -7},
                            {"real", 12.9},         {"negative_real", -2.9},
                            {"text", "12"},         {"signed_text", "-4"},
                            {"spaced_text", " 5 "}, {"word", "twelve"},
                            {"mixed", "12px"},      {"real_text", "1.5"},
                            {"boolean", true},      {"list", {1}},
                            {"null", nullptr},      {"huge", 1e300},
                            {"empty", ""},          {"too_long", "99999999999999999999"}};
    const struct {
        const char* name;
        std::optional<long long> expected;
    } cases[] = {
        {"integer", 12},
        {"negative", -7},
        {"real", 12},
        {"negative_real", -2},
        {"text", 12},
        {"signed_text", -4},
        {"spaced_text", 5},
        {"word", std::nullopt},
        {"mixed", std::nullopt},
        {"real_text", std::nullopt},
        {"boolean", std::nullopt},
        {"list", std::nullopt},
        {"null", std::nullopt},
        {"huge", std::nullopt},
        {"empty", std::nullopt},
        {"too_long", std::nullopt},
        {"absent", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(wholeNumberArgument(arguments, example.name), example.expected) << example.name;
    // Arguments that are not an object at all count as having no argument, rather than causing a
    // failure.
    EXPECT_EQ(wholeNumberArgument(json(nullptr), "x"), std::nullopt);
}

TEST(WebViewRules, RequiredTextsFailWhenAbsentOrNotText) {
    const json arguments = {{"path", "/tmp/page.html"}, {"number", 3}};
    EXPECT_EQ(requiredTextArgument("load_file", arguments, "path"), "/tmp/page.html");
    // A number is not converted to its text form: 3 is refused just as an absent argument is.
    EXPECT_THROW(requiredTextArgument("load_file", arguments, "number"), std::invalid_argument);
    // The exception is caught by hand because EXPECT_THROW checks only its type, and here the
    // message must name both the method and the argument.
    try {
        requiredTextArgument("load_html", arguments, "value");
        FAIL() << "an absent text was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "WebView.load_html needs the text argument \"value\"");
    }
}

TEST(WebViewRules, FileAddressesNameLocalPathsOnlyWithoutHostQueryOrFragment) {
    // Two things are checked at once: the empty host between the slashes is accepted, and %20
    // arrives in the path as a space.
    EXPECT_EQ(localFilePath(parseAddress("file:///tmp/a%20page.html")), "/tmp/a page.html");
    // The scheme comes back in lower case, which lets callers compare it with "file" directly.
    EXPECT_EQ(parseAddress("FILE:///tmp/x").scheme, "file");
    EXPECT_EQ(parseAddress("https://example.org/?q=1").scheme, "https");
    // Each address parses without error and is refused only by localFilePath, so the exception
    // type separates a file address that is not local from a text that is no address.
    for (const char* address : {"file:///tmp/page.html?x=1", "file:///tmp/page.html#part",
                                "file://localhost/tmp/a", "file://server/share/a"}) {
        EXPECT_THROW(localFilePath(parseAddress(address)), UnsupportedOperation) << address;
    }
    // A bare absolute path is no address either, since it has no scheme.
    for (const char* address : {"", "no scheme", "/tmp/page.html"})
        EXPECT_THROW(parseAddress(address), std::invalid_argument) << address;
}

// The first half fixes how method names map to levels. The name is "warn" while the level is
// warning, so "warning" itself is not a known method.
TEST(WebViewRules, ConsoleMessagesNeedTheViewsSecretAndAKnownMethod) {
    const struct {
        const char* method;
        std::optional<corvane::webview::ConsoleMessageLevel> level;
    } cases[] = {
        {"debug", corvane::webview::ConsoleMessageLevel::debug},
        {"error", corvane::webview::ConsoleMessageLevel::error},
        {"info", corvane::webview::ConsoleMessageLevel::info},
        {"log", corvane::webview::ConsoleMessageLevel::log},
        {"warn", corvane::webview::ConsoleMessageLevel::warning},
        {"warning", std::nullopt},
        {"trace", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(corvane::webview::consoleLevelOfMethod(example.method), example.level)
            << example.method;

    // Two scripts are made so that their secrets can be compared below.
    const corvane::webview::ConsoleScript script;
    const corvane::webview::ConsoleScript other;
    const std::string source = script.source();
    // The secret is the 32 hex digits after `secret = "`.
    const auto at = source.find("const secret = \"") + 16;
    const std::string secret = source.substr(at, 32);
    // This also guards the search above: had the marker not been found, the position would wrap
    // round to 15 and the slice would be ordinary script text. It is an ASSERT because the checks
    // below depend on a real secret.
    ASSERT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    EXPECT_EQ(other.source().find(secret), std::string::npos) << "each view has its own secret";

    const auto accepted = script.accept(secret, "warn", "careful");
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->level, corvane::webview::ConsoleMessageLevel::warning);
    EXPECT_EQ(accepted->message, "careful");
    EXPECT_FALSE(script.accept("", "log", "spoofed"));
    // The right length with a wrong last character: "x" is no hex digit, so this can never equal
    // the secret by chance.
    EXPECT_FALSE(script.accept(secret.substr(0, 31) + "x", "log", "spoofed"));
    // The secret followed by one more character must fail too, so a match on the beginning is not
    // enough.
    EXPECT_FALSE(script.accept(secret + "0", "log", "spoofed"));
    // With the right secret, an unknown method alone is enough for refusal.
    EXPECT_FALSE(script.accept(secret, "table", "unknown method"));
}

}  // namespace
}  // namespace corvane::extensions::webview
