/*
 * Checks the SHA-256 helpers and the whole-file readers against contents built in memory. Regular
 * files cover empty input and sizes around a chunk boundary, while FIFOs supply data whose length
 * is not known in advance. Failures are expected as filesystem_error carrying the path and the
 * errno.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/bundle_integrity.h"
#include "core/whole_file.h"
#include "corvane_test_support/scratch_folder.h"
#include "test_zip_writer.h"

namespace corvane::updater {
namespace {

using test_support::ScratchFolder;
using test_support::writeFile;
using testing::bytesOf;

TEST(Sha256Hex, MatchesKnownDigests) {
    EXPECT_EQ(sha256Hex(bytesOf("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex(bytesOf("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes span many 64-byte SHA-256 blocks, unlike the two short inputs above.
    EXPECT_EQ(sha256Hex(bytesOf(std::string(1'000'000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256HexOfFile, HashesTheFileAsItsBytesHash) {
    // Sizes around the chunk the file is read in (1 MiB), and none at all.
    const ScratchFolder folder;
    // One byte below, at and above 1 MiB show whether a boundary byte is lost or hashed twice; the
    // last size takes several chunks and leaves a remainder of 7.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 20) - 1}, std::size_t{1 << 20},
          std::size_t{(1 << 20) + 1}, std::size_t{(3 << 20) + 7}}) {
        std::string content(size, '\0');
        for (std::size_t index = 0; index < size; ++index)
            content[index] = static_cast<char>((index * 7919) >> 3);
        writeFile(folder / "data.bin", content);
        EXPECT_EQ(sha256HexOfFile(folder.path() / "data.bin"), sha256Hex(bytesOf(content)))
            << size << " bytes";
    }
}

TEST(Sha256HexOfFile, ReadsToTheEndAndFailsWithTheErrno) {
    const ScratchFolder folder;
    const std::filesystem::path pipe = folder.path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string content(3'000'000, 'f');
    std::string digest;
    {
        // Opening a FIFO blocks until the other end is opened too, so the writer needs its own
        // thread. The jthread joins at the end of this block.
        std::jthread writer([&] { std::ofstream(pipe, std::ios::binary) << content; });
        digest = sha256HexOfFile(pipe);
    }
    EXPECT_EQ(digest, sha256Hex(bytesOf(content)));

    const auto errnoOf = [](const std::filesystem::path& path) {
        try {
            sha256HexOfFile(path);
        } catch (const std::filesystem::filesystem_error& error) {
            EXPECT_EQ(error.path1(), path);
            return error.code().value();
        }
        // Reached when nothing was thrown; 0 equals neither expected errno, so a silent success
        // fails the test.
        return 0;
    };
    EXPECT_EQ(errnoOf(folder.path() / "missing"), ENOENT);
    // A directory can be opened for reading, and it is the read that fails with EISDIR, so this
    // covers a later step than the absent file does.
    EXPECT_EQ(errnoOf(folder.path()), EISDIR);
}

TEST(ReadWholeFile, ReadsEveryByte) {
    const ScratchFolder folder;
    std::string content(300'001, '\0');
    // 31 is odd, so the values run through all 256 bytes, NUL and newline included, before
    // repeating.
    for (std::size_t index = 0; index < content.size(); ++index)
        content[index] = static_cast<char>(index * 31);
    writeFile(folder / "data.bin", content);
    writeFile(folder / "empty", "");
    const std::vector<std::byte> read = readWholeFile(folder.path() / "data.bin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), read.size()), content);
    EXPECT_TRUE(readWholeFile(folder.path() / "empty").empty());
}

TEST(ReadWholeFile, ReadsPastTheSizeStatReports) {
    // A FIFO reports size 0, so the buffer must grow as the data comes.
    const ScratchFolder folder;
    const std::filesystem::path pipe = folder.path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string content(200'000, 'p');
    // A different last byte makes the end of the data recognisable in the comparison.
    content.back() = 'q';
    // The result of read() is built before the writer is joined, so reading and writing overlap as
    // a FIFO requires. Each call opens both ends anew, which lets the two readers share one pipe.
    const auto readWhileWriting = [&](auto read) {
        std::jthread writer([&] { std::ofstream(pipe, std::ios::binary) << content; });
        return read();
    };
    const std::vector<std::byte> asVector = readWhileWriting([&] { return readWholeFile(pipe); });
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(asVector.data()), asVector.size()),
              content);
    const WholeFile whole = readWhileWriting([&] { return WholeFile(pipe); });
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(whole.bytes().data()), whole.bytes().size()),
        content);
}

TEST(ReadWholeFile, FailsWithTheErrno) {
    const ScratchFolder folder;
    // Returns 0 when the read succeeds, which matches neither errno expected below.
    const auto errnoOf = [](const std::filesystem::path& path) {
        try {
            readWholeFile(path);
        } catch (const std::filesystem::filesystem_error& error) {
            EXPECT_EQ(error.path1(), path);
            return error.code().value();
        }
        return 0;
    };
    EXPECT_EQ(errnoOf(folder.path() / "missing"), ENOENT);
    EXPECT_EQ(errnoOf(folder.path()), EISDIR);
}

}  // namespace
}  // namespace corvane::updater
