// Whether a version folder is, byte for byte, its bundle archive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/bundle_integrity.h"
#include "corvane_test_support/marker_names.h"
#include "corvane_test_support/scratch_folder.h"
#include "test_case_name.h"
#include "test_zip_writer.h"

namespace corvane::updater {
namespace {

using test_support::ScratchFolder;
using test_support::writeFile;
using testing::buildTestZip;
using testing::bytesOf;
using testing::kStoredMethod;
using testing::TestMember;

// The members of a small bundle, and the folder it installs into.
std::vector<TestMember> bundleMembers() {
    // The mix matters to the cases below: a directory entry, an empty file, a stored member and a
    // large one of 600,003 bytes. The text "end" closes the large one so that a case can change
    // its very last byte.
    return {
        {.name = "bundle.json", .content = R"({"app": "demo", "runtime": 3, "version": "1.4"})"},
        {.name = "main.py", .content = "import pkg.screens\n"},
        {.name = "pkg/", .content = ""},
        {.name = "pkg/__init__.py", .content = ""},
        {.name = "pkg/screens.py", .content = "TITLE = 'Beranda'\n", .method = kStoredMethod},
        {.name = "assets/logo.bin", .content = std::string(600'000, '\x7f') + "end"},
    };
}

// Lays the members out as files and directories. "assets/" has no entry of its own, so this relies
// on writeFile to create missing parent folders.
void installInto(const ScratchFolder& folder, const std::vector<TestMember>& members) {
    for (const TestMember& member : members) {
        if (member.name.ends_with('/')) {
            std::filesystem::create_directories(folder.path() / member.name);
        } else {
            writeFile(folder / member.name, member.content);
        }
    }
}

// One row of the table: what is installed, how the folder is then changed, and whether it should
// still match. Rows that give only three values use the standard bundle for both the archive and
// the folder.
struct FolderCase {
    std::string label;
    std::function<void(const ScratchFolder&)> change;  // applied to the installed folder
    bool matches;
    std::vector<TestMember> members = bundleMembers();  // the archive's members
    // The folder's files, when they are not simply the members' names.
    std::map<std::string, std::string> installed = {};
};

// Makes GoogleTest print the label; without it a failure would show the raw bytes of the struct.
void PrintTo(const FolderCase& folderCase, std::ostream* out) { *out << folderCase.label; }

// Builds the table of folder changes and odd archives. The first rows change a correctly installed
// folder, while most of the later ones leave the folder alone and vary the member names instead.
std::vector<FolderCase> folderCases() {
    // For rows where the archive itself, not a later change, is the point.
    const auto nothing = [](const ScratchFolder&) {};
    const auto symlink = [](const ScratchFolder& folder, const std::string& target,
                            const std::string& link) {
        // A relative target is resolved from the folder that holds the link, so "../pkg" in
        // assets/linked means the top-level pkg. Creating a link does not check its target, which
        // lets a row make a dangling one.
        std::filesystem::create_directories((folder.path() / link).parent_path());
        std::filesystem::create_symlink(target, folder.path() / link);
    };
    return {
        {"as installed", [](const ScratchFolder&) {}, true},
        {"extra file",
         [](const ScratchFolder& folder) { writeFile(folder / "app.log", "started\n"); }, false},
        {"extra hidden file deep down",
         [](const ScratchFolder& folder) { writeFile(folder / "pkg/.cache/x", ""); }, false},
        {"extra empty directory",
         [](const ScratchFolder& folder) {
             // Only files are compared, so directories without files make no difference.
             std::filesystem::create_directories(folder.path() / "pkg/empty/deeper");
         },
         true},
        {"missing file",
         [](const ScratchFolder& folder) { std::filesystem::remove(folder.path() / "main.py"); },
         false},
        {"changed content, same size",
         [](const ScratchFolder& folder) {
             // Both texts have 18 bytes: the added "!" takes the place of the final newline. A
             // comparison of sizes would miss this change.
             writeFile(folder / "pkg/screens.py", "TITLE = 'Beranda!'");
         },
         false},
        {"changed last byte of a large file",
         [](const ScratchFolder& folder) {
             // The size and the first 600,002 bytes agree, so the difference shows only if the
             // file is compared to its end.
             writeFile(folder / "assets/logo.bin", std::string(600'000, '\x7f') + "enD");
         },
         false},
        {"file longer than its member",
         [](const ScratchFolder& folder) {
             // One more newline makes 20 bytes out of 19. The whole member is a prefix of the
             // file, so the surplus has to be noticed after the content has run out.
             writeFile(folder / "main.py", "import pkg.screens\n\n");
         },
         false},
        {"file shorter than its member",
         [](const ScratchFolder& folder) { writeFile(folder / "main.py", "import"); }, false},
        {"interpreter caches anywhere are ignored",
         [](const ScratchFolder& folder) {
             // The cache folder is left out at the top level, inside a package and with everything
             // nested below it.
             writeFile(folder / "__pycache__/main.cpython-311.pyc", "cache");
             writeFile(folder / "pkg/__pycache__/screens.cpython-311.pyc", "cache");
             writeFile(folder / "pkg/__pycache__/nested/deeper.pyc", "cache");
         },
         true},
        {"top-level markers are ignored, a .bad directory included",
         [](const ScratchFolder& folder) {
             writeFile(folder / ".verified", "{}");
             writeFile(folder / ".bundle.zip", "zip");
             writeFile(folder / ".booting", "booting\n");
             // Here the marker name belongs to a directory, and what lies inside it must be passed
             // over as well.
             writeFile(folder / ".bad/inside", "anything");
         },
         true},
        {"marker names below the top level are ordinary files",
         [](const ScratchFolder& folder) { writeFile(folder / "pkg/.verified", "{}"); }, false},
        {"symbolic link to a correct file",
         [symlink](const ScratchFolder& folder) {
             std::filesystem::rename(folder.path() / "main.py", folder.path() / "real.py");
             symlink(folder, "../real.py", "main.py");
             std::filesystem::rename(folder.path() / "real.py", folder.path() / ".bad");
         },
         false},
        {"symbolic link to a directory",
         [symlink](const ScratchFolder& folder) { symlink(folder, "../pkg", "assets/linked"); },
         false},
        {"dangling symbolic link",
         [symlink](const ScratchFolder& folder) { symlink(folder, "nowhere", "pkg/gone"); }, false},
        {"symbolic link inside an interpreter cache is ignored",
         [symlink](const ScratchFolder& folder) {
             // A link elsewhere in the folder prevents a match, but inside a cache folder it is
             // not considered.
             symlink(folder, "/etc/passwd", "pkg/__pycache__/link");
         },
         true},
        {"FIFO is no regular file and is not listed",
         [](const ScratchFolder& folder) {
             // A failed ASSERT leaves only this lambda, not the test that called it. ASSERT macros
             // need a function that returns void, which the type of `change` provides.
             ASSERT_EQ(mkfifo((folder.path() / "pkg/pipe").c_str(), 0600), 0);
         },
         true},
        {"a//b.py and ./c.py are the files a/b.py and c.py",
         nothing,
         true,
         {{.name = "a//b.py", .content = "b"}, {.name = "./c.py", .content = "c"}},
         {{"a/b.py", "b"}, {"c.py", "c"}}},
        {"a later member of the same name wins",
         nothing,
         true,
         {{.name = "x.py", .content = "older"}, {.name = "./x.py", .content = "newer"}},
         {{"x.py", "newer"}}},
        {"an earlier member of the same name does not count",
         nothing,
         false,
         {{.name = "x.py", .content = "older"}, {.name = "./x.py", .content = "newer"}},
         {{"x.py", "older"}}},
        {"archive with an interpreter cache never matches",
         nothing,
         false,
         {{.name = "main.py", .content = "m"},
          {.name = "__pycache__/main.cpython-311.pyc", .content = "c"}}},
        {"code page 437 member name",
         nothing,
         true,
         {{.name = "caf\x82.txt", .content = "menu"}},
         {{"caf\xc3\xa9.txt", "menu"}}},
        {"member named with a leading slash never matches",
         nothing,
         false,
         {{.name = "/etc.txt", .content = "x"}},
         {{"etc.txt", "x"}}},
        {"directory entries need no directory",
         [](const ScratchFolder& folder) { std::filesystem::remove(folder.path() / "pkg"); },
         true,
         {{.name = "pkg/", .content = ""}, {.name = "main.py", .content = "m"}}},
    };
}

class FolderComparison : public ::testing::TestWithParam<FolderCase> {};

// Installs the files, applies the row's change and compares the folder with an archive built from
// the row's members. The archive never sees the change, so each expected mismatch comes from the
// folder or from the member names.
TEST_P(FolderComparison, MatchesOnlyTheArchivesFiles) {
    const FolderCase& folderCase = GetParam();
    const ScratchFolder folder;
    // An empty map means "install the members under their own names", so a row cannot use it to
    // ask for an empty folder.
    if (folderCase.installed.empty()) {
        installInto(folder, folderCase.members);
    } else {
        for (const auto& [name, content] : folderCase.installed) writeFile(folder / name, content);
    }
    folderCase.change(folder);
    const std::string archive = buildTestZip({.members = folderCase.members});
    EXPECT_EQ(folderMatchesArchive(folder.path(), bytesOf(archive), test_support::markerNames()),
              folderCase.matches);
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderComparison, ::testing::ValuesIn(folderCases()),
                         [](const ::testing::TestParamInfo<FolderCase>& testInfo) {
                             // The labels contain spaces and punctuation that GoogleTest refuses
                             // in test names, and two rows must not end up with the same name.
                             return testing::testNameOf(testInfo.param.label);
                         });

// The folder has two reasons to fail: a symbolic link, which alone would give false, and a wrong
// CRC in the archive, which throws. The exception must win, even though the faulty member is the
// last one.
TEST(FolderComparisonFaults, ArchiveFaultComesBeforeAnySymbolicLink) {
    const ScratchFolder folder;
    std::vector<TestMember> members = bundleMembers();
    installInto(folder, members);
    std::filesystem::create_symlink("main.py", folder.path() / "linked.py");
    members.back().crc = 7;
    const std::string archive = buildTestZip({.members = members});
    try {
        folderMatchesArchive(folder.path(), bytesOf(archive), test_support::markerNames());
        // Reached only if nothing was thrown. FAIL records the failure and returns; it does not
        // throw, so the handler below cannot swallow it.
        FAIL() << "a bad CRC must be reported";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.kind(), ArchiveError::Kind::BadZipFile);
        EXPECT_STREQ(error.what(), "Bad CRC-32 for file 'assets/logo.bin'");
    }
}

TEST(FolderComparisonFaults, FirstFaultyMemberInArchiveOrderIsReported) {
    // The large member is read first, but the small one comes first in the
    // archive, so its fault is the one reported.
    const ScratchFolder folder;
    // The small member has a wrong CRC, and the large one carries the flag bit that marks an
    // encrypted member. The two faults are of different kinds, so the kind tells which one was
    // reported.
    const std::string archive =
        buildTestZip({.members = {
                          {.name = "small", .content = "s", .crc = 1},
                          {.name = "large", .content = std::string(2'000'000, 'l'), .flags = 0x1},
                      }});
    try {
        folderMatchesArchive(folder.path(), bytesOf(archive), test_support::markerNames());
        FAIL() << "a fault must be reported";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.kind(), ArchiveError::Kind::BadZipFile);
    }
}

// A folder that is not there is an error and not a mismatch, so callers must be ready for an
// exception as well as for false.
TEST(FolderComparisonFaults, MissingFolderIsAFileSystemError) {
    const ScratchFolder folder;
    const std::string archive = buildTestZip({.members = bundleMembers()});
    EXPECT_THROW(folderMatchesArchive(folder.path() / "absent", bytesOf(archive),
                                      test_support::markerNames()),
                 std::filesystem::filesystem_error);
}

TEST(FolderComparisonFaults, ManyMembersOnBothThreads) {
    const ScratchFolder folder;
    std::vector<TestMember> members;
    for (int index = 0; index < 300; ++index) {
        // Sizes run from 0 to just under 5000 bytes in scattered order, and every third member is
        // stored instead of deflated. Member 1 has 97 bytes of "b", for example.
        members.push_back({.name = "m/" + std::to_string(index) + ".py",
                           .content = std::string(static_cast<std::size_t>(index * 97 % 5000),
                                                  static_cast<char>('a' + index % 26)),
                           .method = index % 3 == 0 ? kStoredMethod : testing::kDeflateMethod});
    }
    installInto(folder, members);
    const std::string archive = buildTestZip({.members = members});
    EXPECT_TRUE(folderMatchesArchive(folder.path(), bytesOf(archive), test_support::markerNames()));
    // Member 150 held 4550 bytes of "u". A single wrong file in the middle of 300 must be enough
    // to turn the answer.
    writeFile(folder / "m/150.py", "changed");
    EXPECT_FALSE(
        folderMatchesArchive(folder.path(), bytesOf(archive), test_support::markerNames()));
}

}  // namespace
}  // namespace corvane::updater

namespace corvane::updater {
namespace {

// A folder that holds both the installed files and their archive as .bundle.zip. That name is a
// marker, so the archive does not count as an extra file in its own folder.
class SignedArchiveComparison : public ::testing::Test {
  protected:
    SignedArchiveComparison() {
        installInto(folder_, bundleMembers());
        writeFile(folder_ / ".bundle.zip", buildTestZip({.members = bundleMembers()}));
    }

    bool check(const std::string& digest) const {
        return folderMatchesSignedArchive(folder_.path(), folder_.path() / ".bundle.zip", digest,
                                          test_support::markerNames());
    }
    // Reads the archive from disk on each call, so after replaceArchive it gives the digest of the
    // replacement.
    std::string archiveDigest() const {
        return sha256Hex(readWholeFile(folder_.path() / ".bundle.zip"));
    }
    void replaceArchive(const std::string& archive) const {
        writeFile(folder_ / ".bundle.zip", archive);
    }

    ScratchFolder folder_;
};

TEST_F(SignedArchiveComparison, MatchesWhenDigestAndFilesAgree) {
    EXPECT_TRUE(check(archiveDigest()));
}

// Digests are compared as exact text: the same value in upper case is no match, although archive
// and files agree.
TEST_F(SignedArchiveComparison, OtherDigestIsNoMatchWhateverTheFiles) {
    std::string upperCase = archiveDigest();
    for (char& character : upperCase)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    EXPECT_FALSE(check(upperCase));
    EXPECT_FALSE(check(std::string(64, '0')));
}

TEST_F(SignedArchiveComparison, FolderDifferencesStillCount) {
    writeFile(folder_ / "pkg/extra.py", "");
    EXPECT_FALSE(check(archiveDigest()));
}

// The digest is settled before the archive is parsed. With a foreign digest a broken archive just
// gives false; once the digest fits, its faults are thrown.
TEST_F(SignedArchiveComparison, ArchiveFaultsCountOnlyForTheSignedArchive) {
    std::vector<TestMember> members = bundleMembers();
    members[1].crc = 3;
    replaceArchive(buildTestZip({.members = members}));
    EXPECT_FALSE(check(std::string(64, 'a')));
    EXPECT_THROW(check(archiveDigest()), ArchiveError);

    // This is no ZIP at all, where the case above was a readable archive with one bad CRC. Both
    // must behave alike.
    replaceArchive("not an archive");
    EXPECT_FALSE(check(std::string(64, 'a')));
    EXPECT_THROW(check(archiveDigest()), ArchiveError);
}

TEST_F(SignedArchiveComparison, FolderFaultsCountOnlyForTheSignedArchive) {
    const std::string digest = archiveDigest();
    const ScratchFolder other;
    // Built from the same members as the fixture's archive. The last check relies on buildTestZip
    // giving identical bytes for identical members, since `digest` was taken from the other copy.
    writeFile(other / ".bundle.zip", buildTestZip({.members = bundleMembers()}));
    const auto checkMissingFolder = [&](const std::string& expectedDigest) {
        return folderMatchesSignedArchive(other.path() / "absent", other.path() / ".bundle.zip",
                                          expectedDigest, test_support::markerNames());
    };
    // A wrong digest answers before the folder is looked at, so its absence goes unnoticed. With
    // the right digest the same folder raises the error.
    EXPECT_FALSE(checkMissingFolder(std::string(64, 'a')));
    EXPECT_THROW(checkMissingFolder(digest), std::filesystem::filesystem_error);
}

// The archive must be read before its digest can be compared, so a missing one throws even for a
// digest that could not have matched.
TEST_F(SignedArchiveComparison, UnreadableArchiveIsAFileSystemError) {
    std::filesystem::remove(folder_.path() / ".bundle.zip");
    EXPECT_THROW(check(std::string(64, 'a')), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace corvane::updater
