#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/bundle_integrity.h"
#include "scratch_folder.h"
#include "test_zip_writer.h"

namespace tavo::updater {
namespace {

using testing::bytesOf;
using testing::ScratchFolder;

TEST(Sha256Hex, MatchesKnownDigests) {
    EXPECT_EQ(sha256Hex(bytesOf("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex(bytesOf("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(bytesOf(std::string(1'000'000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ReadWholeFile, ReadsEveryByte) {
    const ScratchFolder folder;
    std::string content(300'001, '\0');
    for (std::size_t index = 0; index < content.size(); ++index)
        content[index] = static_cast<char>(index * 31);
    folder.write("data.bin", content);
    folder.write("empty", "");
    const std::vector<std::byte> read = readWholeFile(folder.path() / "data.bin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), read.size()), content);
    EXPECT_TRUE(readWholeFile(folder.path() / "empty").empty());
}

TEST(ReadWholeFile, FailsWithTheErrno) {
    const ScratchFolder folder;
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
}  // namespace tavo::updater
