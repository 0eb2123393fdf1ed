// Streaming comparison of member content with a file, through a read
// buffer much smaller than the content so that every refill path runs.
#include "core/file_content_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane_test_support/scratch_folder.h"
#include "test_case_name.h"
#include "test_zip_writer.h"

namespace corvane::updater {
namespace {

using test_support::ScratchFolder;
using test_support::writeFile;
using testing::bytesOf;
using Outcome = FileContentComparison::Outcome;

// One file, the member content it is compared with, and the outcome expected once all the content
// has been consumed.
struct ComparisonCase {
    std::string label;
    std::string file;
    std::string content;
    std::size_t pieceSize;  // how the content arrives
    Outcome outcome;
};

// GoogleTest finds this overload through the type's namespace and prints the label in failures
// instead of a dump of the object's bytes.
void PrintTo(const ComparisonCase& comparisonCase, std::ostream* out) {
    *out << comparisonCase.label;
}

class ContentComparison : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(ContentComparison, FindsEveryDifference) {
    const ComparisonCase& comparisonCase = GetParam();
    const ScratchFolder folder;
    writeFile(folder / "file", comparisonCase.file);
    // With 4 bytes of buffer, a file of 10 bytes needs at least three reads.
    std::vector<std::byte> buffer(4);
    const std::filesystem::path path = folder.path() / "file";
    FileContentComparison comparison(path, buffer, comparisonCase.content.size());
    // Ten bytes in pieces of 3 arrive as 3, 3, 3 and 1. Empty content makes no call to consume at
    // all, so finish alone has to tell an empty file from one that still holds bytes.
    for (std::size_t at = 0; at < comparisonCase.content.size(); at += comparisonCase.pieceSize) {
        comparison.consume(bytesOf(comparisonCase.content)
                               .subspan(at, std::min(comparisonCase.pieceSize,
                                                     comparisonCase.content.size() - at)));
    }
    EXPECT_EQ(comparison.finish(), comparisonCase.outcome);
}

// Pieces of 3 straddle the 4-byte buffer while pieces of 4 line up with it. In the case of the
// longer file all ten content bytes agree, so the eleventh byte of the file can only be noticed at
// the end.
INSTANTIATE_TEST_SUITE_P(
    Contents, ContentComparison,
    ::testing::Values(
        ComparisonCase{"both empty", "", "", 1, Outcome::Same},
        ComparisonCase{"same, one piece", "abcdefghij", "abcdefghij", 100, Outcome::Same},
        ComparisonCase{"same, small pieces", "abcdefghij", "abcdefghij", 3, Outcome::Same},
        ComparisonCase{"same, buffer-sized", "abcdefgh", "abcdefgh", 4, Outcome::Same},
        ComparisonCase{"last byte differs", "abcdefghij", "abcdefghiJ", 3, Outcome::Different},
        ComparisonCase{"first byte differs", "abcdefghij", "Abcdefghij", 7, Outcome::Different},
        ComparisonCase{"file one byte longer", "abcdefghijk", "abcdefghij", 5, Outcome::Different},
        ComparisonCase{"file one byte shorter", "abcdefghi", "abcdefghij", 5, Outcome::Different},
        ComparisonCase{"file empty, content not", "", "a", 1, Outcome::Different},
        ComparisonCase{"content empty, file not", "a", "", 1, Outcome::Different}),
    [](const ::testing::TestParamInfo<ComparisonCase>& testInfo) {
        // The labels hold spaces and commas, which GoogleTest does not accept in a test name.
        return testing::testNameOf(testInfo.param.label);
    });

TEST(ContentComparisonSize, ContentShorterThanTheMemberMayProduceStillMatches) {
    // A member whose data ends early produces less than its recorded size.
    const ScratchFolder folder;
    writeFile(folder / "file", "abcdef");
    std::vector<std::byte> buffer(4);
    const std::filesystem::path path = folder.path() / "file";
    // The size given is 100 but only 6 bytes follow. The outcome goes by the bytes consumed, so
    // the size is no promise that must be met.
    FileContentComparison comparison(path, buffer, 100);
    comparison.consume(bytesOf("abcdef"));
    EXPECT_EQ(comparison.finish(), Outcome::Same);
}

// Neither the constructor nor consume throws for a missing file. The error is kept: finish reports
// Unreadable and readFailure hands out the exception, so a caller must look at the outcome to
// learn of it.
TEST(ContentComparisonSize, MissingFileIsUnreadableWithItsError) {
    const ScratchFolder folder;
    std::vector<std::byte> buffer(4);
    const std::filesystem::path path = folder.path() / "missing";
    FileContentComparison comparison(path, buffer, 1);
    comparison.consume(bytesOf("a"));
    EXPECT_EQ(comparison.finish(), Outcome::Unreadable);
    EXPECT_THROW(std::rethrow_exception(comparison.readFailure()),
                 std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace corvane::updater
