/*
 * Checks this build's generated settings and the functions that derive them, including text the
 * build itself does not use.
 */
#include "shell/tavo_generated.h"

#include <gtest/gtest.h>

#include "extensions/webview/deferred_extension.h"

namespace corvane::shell::tavo_generated {
namespace {

TEST(TavoGenerated, ThisBuildsValues) {
    EXPECT_FALSE(hideWindowOnStart());
    EXPECT_TRUE(bootScreenOptions().values().empty());
    const auto list = extensions();
    ASSERT_EQ(list.size(), 1u);
    // The web view extension, from its library beside the App library.
    const auto* webView = dynamic_cast<extensions::webview::DeferredExtension*>(list[0].get());
    ASSERT_NE(webView, nullptr);
    EXPECT_EQ(webView->library().filename(), "libApp_webview.so");
    // Asking for the extensions must not load the library yet; that waits for the first web view.
    EXPECT_FALSE(webView->loaded());
}

TEST(TavoGenerated, TheHideFlagIsTrueOnlyForTrueInAnyCase) {
    EXPECT_TRUE(hideWindowFlagFromText("True"));
    EXPECT_TRUE(hideWindowFlagFromText("TRUE"));
    EXPECT_FALSE(hideWindowFlagFromText("None"));
    EXPECT_FALSE(hideWindowFlagFromText("false"));
    EXPECT_FALSE(hideWindowFlagFromText("yes"));
    EXPECT_FALSE(hideWindowFlagFromText(""));
}

TEST(TavoGenerated, BootScreenOptionsAreBase64OfAJsonObject) {
    // {"fade_out_duration": 300, "spinner_size": "40"}
    const auto options = bootScreenOptionsFromBase64(
        "eyJmYWRlX291dF9kdXJhdGlvbiI6IDMwMCwgInNwaW5uZXJfc2l6ZSI6ICI0MCJ9");
    EXPECT_EQ(options.wholeNumber("fade_out_duration"), 300);
    // The size is text in the JSON, "40", and is still read as the whole number 40.
    EXPECT_EQ(options.wholeNumber("spinner_size"), 40);
    // {"a":1} without padding needs none; "e30=" needs one "=".
    EXPECT_EQ(bootScreenOptionsFromBase64("eyJhIjoxfQ==").wholeNumber("a"), 1);
}

TEST(TavoGenerated, AnythingElseIsAClearError) {
    // In order: padding missing, a character outside the alphabet, a JSON list instead of an
    // object, data after the padding, and a byte that is not UTF-8.
    for (const char* bad : {"e30", "e3!=", "WzFd" /* [1] */, "e30=e30=", "/w==" /* 0xff */}) {
        EXPECT_THROW(bootScreenOptionsFromBase64(bad), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace corvane::shell::tavo_generated
