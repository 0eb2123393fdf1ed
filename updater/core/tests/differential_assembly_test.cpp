// The pieces of two archives that differ in one member: the index of the
// new one survives its encoding, names every piece of the old one that did
// not change (central entries whose header offset moved included), and the
// copies plus the downloaded ranges give the new archive byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/assembly_plan.h"
#include "core/bundle_integrity.h"
#include "core/chunk_index.h"
#include "corvane_test_support/scratch_folder.h"
#include "test_zip_writer.h"

namespace corvane::updater {
namespace {

using test_support::readFile;
using test_support::ScratchFolder;
using test_support::writeFile;
using testing::buildTestZip;
using testing::TestArchive;
using testing::TestMember;

// The two archives differ only in b.py. a.py lies before it and keeps its offset, while c.py lies
// after it and moves when the middle grows, so both kinds of unchanged member are covered.
TestArchive threeMembers(const std::string& middle) {
    return {.members = {TestMember{.name = "a.py", .content = std::string(3000, 'a')},
                        TestMember{.name = "b.py", .content = middle},
                        TestMember{.name = "c.py", .content = std::string(5000, 'c')}}};
}

// Copies the bytes into a vector that owns them, because bytesOf only gives a view of the text.
std::vector<std::byte> bytesOfText(const std::string& text) {
    const auto view = testing::bytesOf(text);
    return {view.begin(), view.end()};
}

// old.zip plays the archive already held and new.zip the one wanted. The new bytes also stay in
// memory, where they serve as the download source and as the expected result.
class DifferentialAssembly : public ::testing::Test {
  protected:
    void SetUp() override {
        writeFile(scratch_ / "old.zip", buildTestZip(threeMembers("b = 1\n")));
        // The middle content grows from 6 to 33 bytes, which pushes c.py and the central directory
        // to later offsets.
        newBytes_ = buildTestZip(threeMembers("b = 2 # a longer line moves c.py\n"));
        writeFile(scratch_ / "new.zip", newBytes_);
    }
    ScratchFolder scratch_{"differential-assembly"};
    std::string newBytes_;  // the archive to assemble
};

TEST_F(DifferentialAssembly, PiecesAreMembersCentralEntriesAndTheEndRecord) {
    const ChunkedArchive archive = chunkArchive(scratch_ / "new.zip");
    ASSERT_EQ(archive.chunks.size(), 7u);  // 3 members, 3 central entries, the end record
    EXPECT_EQ(archive.size, newBytes_.size());
    EXPECT_EQ(archive.sha256Hex, sha256Hex(testing::bytesOf(newBytes_)));
    // Running sum of the lengths: each piece must start where the one before it ended, so the
    // pieces leave no gap and do not overlap.
    std::uint64_t offset = 0;
    for (std::size_t index = 0; index < archive.chunks.size(); ++index) {
        EXPECT_EQ(archive.chunks[index].offset, offset);
        // Pieces 0 to 2 are the members, 3 to 5 their central entries in the same order, and 6 the
        // end record.
        EXPECT_EQ(archive.chunks[index].centralEntry, index >= 3 && index < 6);
        offset += archive.chunks[index].length;
    }
    // Piece 5 is c.py's central entry, so it must point at piece 2, c.py's member.
    EXPECT_EQ(archive.chunks[5].headerOffset, archive.chunks[2].offset);
}

TEST_F(DifferentialAssembly, TheIndexSurvivesItsEncoding) {
    const ChunkedArchive archive = chunkArchive(scratch_ / "new.zip");
    EXPECT_EQ(decodeChunkIndex(encodeChunkIndex(archive)), archive);
}

TEST_F(DifferentialAssembly, OnlyTheChangedMemberAndWhatNamesItAreDownloaded) {
    const ChunkedArchive held = chunkArchive(scratch_ / "old.zip");
    const ChunkedArchive wanted = chunkArchive(scratch_ / "new.zip");
    // The plan is made against a list of held archives, here a span over just one.
    const AssemblyPlan plan = planAssembly(wanted, std::span(&held, 1));
    // b.py's member, its central entry, and the end record (whose directory
    // offset moved).
    ASSERT_EQ(plan.downloads.size(), 3u);
    EXPECT_EQ(plan.downloads[0], (ByteRange{wanted.chunks[1].offset, wanted.chunks[1].length}));
    // The central entry of member n is piece 3 + n, so b.py, member 1, has piece 4.
    EXPECT_EQ(plan.downloads[1], (ByteRange{wanted.chunks[4].offset, wanted.chunks[4].length}));
    EXPECT_EQ(plan.downloads[2], (ByteRange{wanted.chunks[6].offset, wanted.chunks[6].length}));
    // c.py's central entry is taken from the old archive with its new offset.
    ASSERT_EQ(plan.patches.size(), 2u);
    EXPECT_EQ(plan.patches[1].value, wanted.chunks[2].offset);

    const std::filesystem::path target = scratch_ / "assembled.zip";
    const int descriptor = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    const std::vector<std::filesystem::path> sources = {scratch_ / "old.zip"};
    // Fills in what the old archive can supply, patches included. The ranges in plan.downloads are
    // still holes afterwards.
    copyLocalPieces(plan, sources, descriptor, target);
    for (const ByteRange& range : plan.downloads) {
        // The bytes in memory stand for the server's answer. pwrite puts each range at its own
        // offset, so the order of the ranges does not matter, and a short write fails the test.
        ASSERT_EQ(pwrite(descriptor, newBytes_.data() + range.first, range.length,
                         static_cast<off_t>(range.first)),
                  static_cast<ssize_t>(range.length));
    }
    close(descriptor);
    EXPECT_EQ(readFile(target), newBytes_);
}

TEST_F(DifferentialAssembly, AMalformedIndexIsRefused) {
    const std::vector<std::byte> good = encodeChunkIndex(chunkArchive(scratch_ / "new.zip"));
    // Each case changes one byte of a fresh copy, so the cases do not affect one another. The
    // offsets used below are tied to the layout of the encoding and must move with its fields.
    const auto changed = [&](std::size_t at, std::byte value) {
        std::vector<std::byte> bytes = good;
        bytes.at(at) = value;
        return bytes;
    };
    std::vector<std::byte> truncated(good.begin(), good.end() - 1);
    std::vector<std::byte> trailing = good;
    trailing.push_back(std::byte{0});
    const struct {
        const char* what;
        std::vector<std::byte> bytes;
    } cases[] = {
        {"empty", {}},
        {"another format", changed(0, std::byte{'X'})},
        {"an archive size the pieces do not cover", changed(8, std::byte{0xFF})},
        {"more pieces than it holds", changed(48, std::byte{0xFF})},
        {"an empty first piece", changed(56, std::byte{0})},
        {"cut short", truncated},
        {"bytes after the last piece", trailing},
        {"not an index at all", bytesOfText("PK\x03\x04 some archive")},
    };
    for (const auto& entry : cases) {
        // The cases share one test, so the label in the message is what tells which of them
        // failed.
        EXPECT_THROW(decodeChunkIndex(entry.bytes), ChunkIndexError) << entry.what;
    }
}

TEST_F(DifferentialAssembly, AFileThatIsNoArchiveIsNotCut) {
    // The text has 46 bytes, more than the 22 of the smallest ZIP end record, so its length alone
    // does not rule it out.
    writeFile(scratch_ / "text.zip", "no archive here, only text that is long enough");
    EXPECT_THROW(chunkArchive(scratch_ / "text.zip"), ArchiveError);
}

}  // namespace
}  // namespace corvane::updater
