#include "staged_output_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "corvane_test_support/scratch_folder.h"
#include "release_error.h"

namespace corvane::release {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::ScratchFolder;
using test_support::writeFile;

// Every path below `root`, so a test can tell that nothing was added or lost.
std::set<std::string> listing(const fs::path& root) {
    std::set<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        paths.insert(fs::relative(entry.path(), root).native());
    }
    return paths;
}

mode_t permissions(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(StagedOutputDirectoryTest, CommitCreatesAnAbsentTargetWithItsParents) {
    const ScratchFolder folder;
    {
        StagedOutputDirectory output(folder / "a/b/release");
        EXPECT_EQ(output.stagingPath().parent_path(), folder.path() / "a/b");
        writeFile(output.stagingPath() / "file.txt", "content");
        output.commit();
    }
    EXPECT_EQ(listing(folder.path()),
              (std::set<std::string>{"a", "a/b", "a/b/release", "a/b/release/file.txt"}));
    EXPECT_EQ(readFile(folder / "a/b/release/file.txt"), "content");
}

TEST(StagedOutputDirectoryTest, CommitFillsAnEmptyTargetAndKeepsItsPermissions) {
    const ScratchFolder folder;
    fs::create_directory(folder / "release");
    ::chmod((folder / "release").c_str(), 0750);
    {
        StagedOutputDirectory output(folder / "release/");
        writeFile(output.stagingPath() / "file.txt", "content");
        output.commit();
    }
    EXPECT_EQ(listing(folder.path()), (std::set<std::string>{"release", "release/file.txt"}));
    EXPECT_EQ(permissions(folder / "release"), 0750u);
}

TEST(StagedOutputDirectoryTest, WithoutCommitNothingIsLeftNotEvenCreatedParents) {
    const ScratchFolder folder;
    fs::create_directory(folder / "kept");
    {
        StagedOutputDirectory output(folder / "kept/new/deeper/release");
        writeFile(output.stagingPath() / "sub/file.txt", "half-written");
    }
    EXPECT_EQ(listing(folder.path()), (std::set<std::string>{"kept"}));
}

TEST(StagedOutputDirectoryTest, RefusesTargetsItWouldHaveToOverwrite) {
    const ScratchFolder folder;
    writeFile(folder / "full/existing.txt", "keep me");
    writeFile(folder / "plain-file", "keep me");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    const std::set<std::string> before = listing(folder.path());

    for (const char* target : {"full", "plain-file", "dangling", "plain-file/release"}) {
        EXPECT_THROW(StagedOutputDirectory(folder / target), ReleaseError) << target;
    }
    EXPECT_EQ(listing(folder.path()), before);
    EXPECT_EQ(readFile(folder / "full/existing.txt"), "keep me");
}

TEST(StagedOutputDirectoryTest, CommitFailsWhenTheTargetWasFilledMeanwhile) {
    const ScratchFolder folder;
    fs::create_directory(folder / "release");
    {
        StagedOutputDirectory output(folder / "release");
        writeFile(output.stagingPath() / "file.txt", "ours");
        writeFile(folder / "release/theirs.txt", "theirs");
        EXPECT_THROW(output.commit(), ReleaseError);
    }
    EXPECT_EQ(listing(folder.path()), (std::set<std::string>{"release", "release/theirs.txt"}));
}

}  // namespace
}  // namespace corvane::release
