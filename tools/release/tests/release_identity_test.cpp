#include "release_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "release_error.h"

namespace corvane::release {
namespace {

// Which versions are installable is one table, in
// tools/update_service/tests/test_versions.py: it runs every case through
// `tavo_release check-version` and through the service's own copy of the rule.

TEST(ReleaseIdentityTest, RuntimeMustBeAPlainDecimalInteger) {
    EXPECT_EQ(parseReleaseIdentity("notes", "3", "1.0").runtime, 3);
    EXPECT_EQ(parseReleaseIdentity("notes", "-2", "1.0").runtime, -2);
    EXPECT_EQ(parseReleaseIdentity("notes", "9223372036854775807", "1.0").runtime, INT64_MAX);
    for (const char* runtime : {"", "abc", "1.5", " 3", "3 ", "+3", "0x3", "9223372036854775808"}) {
        EXPECT_THROW(parseReleaseIdentity("notes", runtime, "1.0"), UsageError) << runtime;
    }
}

TEST(ReleaseIdentityTest, AppMustBeNonEmptyUtf8AndVersionInstallable) {
    const ReleaseIdentity identity = parseReleaseIdentity("catatan app", "1", "v2.0");
    EXPECT_EQ(identity.app, "catatan app");
    EXPECT_EQ(identity.version, "v2.0");
    EXPECT_THROW(parseReleaseIdentity("", "1", "1.0"), UsageError);
    EXPECT_THROW(parseReleaseIdentity("\xff", "1", "1.0"), UsageError);
    EXPECT_THROW(parseReleaseIdentity("notes", "1", "../1.0"), UsageError);
}

}  // namespace
}  // namespace corvane::release
