// The size cap of a bundle download at its edges. The Python tests see the
// announced-size edges against the real service; the 300 MiB edges would
// need 300 MiB downloads there, so they are checked here.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "download_limits.h"

namespace corvane::updater::bindings {
namespace {

struct CapCase {
    const char* name;
    std::int64_t announcedSize;
    std::int64_t expectedCap;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CapCase& capCase, std::ostream* output) { *output << capCase.name; }

class DownloadCapTest : public testing::TestWithParam<CapCase> {};

TEST_P(DownloadCapTest, AllowsTheAnnouncedSizePlusOneMebibyteUpTo300Mebibytes) {
    EXPECT_EQ(downloadCap(GetParam().announcedSize), GetParam().expectedCap);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DownloadCapTest,
    testing::Values(CapCase{"NoSizeAnnounced", 0, 314572800}, CapCase{"OneByte", 1, 1 + 1048576},
                    CapCase{"ThousandBytes", 1000, 1049576},
                    CapCase{"SlackStillBelowTheLimit", 314572800 - 1048576 - 1, 314572800 - 1},
                    CapCase{"SlackReachesTheLimit", 314572800 - 1048576, 314572800},
                    CapCase{"SlackCutByTheLimit", 314572800 - 1, 314572800},
                    CapCase{"LargestAllowedSize", 314572800, 314572800}),
    [](const testing::TestParamInfo<CapCase>& testCase) {
        return std::string(testCase.param.name);
    });

TEST(DownloadLimitsTest, ReadsInChunksOf64KiB) { EXPECT_EQ(kDownloadChunkBytes, 65536); }

}  // namespace
}  // namespace corvane::updater::bindings
