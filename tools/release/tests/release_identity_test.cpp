#include "release_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "release_error.h"

namespace corvane::release {
namespace {

class InstallableVersionTest : public ::testing::TestWithParam<std::pair<std::string, bool>> {};

TEST_P(InstallableVersionTest, AcceptsOnlyVersionsTheUpdaterCanOrderAndStoreAsAFolder) {
    EXPECT_EQ(isInstallableVersion(GetParam().first), GetParam().second) << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, InstallableVersionTest,
    ::testing::Values(std::pair{"1", true}, std::pair{"1.4.0", true}, std::pair{"v1.2.3", true},
                      std::pair{"vv2.0", true}, std::pair{"01.002", true},
                      std::pair{"1.2.3-beta.1+build.7", true}, std::pair{"1.2+x-y", true},
                      std::pair{"1.0.0-rc1", true}, std::pair{"2024.1.15", true},
                      std::pair{"", false}, std::pair{"v", false}, std::pair{"1..2", false},
                      std::pair{"1.", false}, std::pair{".1", false}, std::pair{"1.2.x", false},
                      std::pair{"V1.2", false}, std::pair{"-1.2", false}, std::pair{"1.2/3", false},
                      std::pair{"1.2\\3", false}, std::pair{"..", false}, std::pair{"1.0-", false},
                      std::pair{"1.0+", false}, std::pair{"1.0-a..b", false},
                      std::pair{"1.0 beta", false}, std::pair{" 1.0", false},
                      std::pair{"1.0-\xc3\xa9", false}, std::pair{std::string(255, '1'), true},
                      std::pair{std::string(256, '1'), false}));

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
