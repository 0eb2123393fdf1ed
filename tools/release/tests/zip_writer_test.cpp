#include "zip_writer.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "corvane_test_support/scratch_folder.h"
#include "release_error.h"

namespace corvane::release {
namespace {

using test_support::ScratchFolder;
using test_support::writeFile;

// Python's zipfile is the reader the bundle format follows; the writer is
// judged by what it reports, not by our own reading of the bytes.
nlohmann::json inspectWithPython(const std::filesystem::path& archive) {
    const std::string command = std::string(TAVO_RELEASE_TEST_PYTHON) + " -I -B " +
                                TAVO_RELEASE_TEST_ZIP_INSPECT + " '" + archive.native() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    char buffer[1 << 16];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    if (status != 0) {
        throw std::runtime_error("Python could not read " + archive.native());
    }
    return nlohmann::json::parse(output);
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (const unsigned char byte : digest) {
        constexpr char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    return hex;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

std::span<const unsigned char> bytesOf(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

const nlohmann::json& member(const nlohmann::json& report, const std::string& name) {
    for (const nlohmann::json& entry : report["members"]) {
        if (entry["name"] == name) {
            return entry;
        }
    }
    throw std::runtime_error("no member " + name);
}

TEST(ZipWriterTest, ArchiveReadsBackWithItsNamesContentsFlagsAndFixedTimes) {
    const ScratchFolder folder;
    // Larger than the writer's chunks and incompressible: deflate must loop.
    const std::string large = randomBytes(300 * 1024, 1);
    const std::string text = "print('hello')\n";
    writeFile(folder / "large.bin", large);
    writeFile(folder / "text.py", text);
    writeFile(folder / "empty.txt", "");

    ZipWriter zip(folder / "out.zip");
    zip.addDirectory("empty dir/");
    zip.addFile("pkg/large.bin", folder / "large.bin");
    zip.addFile("pkg/text.py", folder / "text.py");
    zip.addFile("empty.txt", folder / "empty.txt");
    zip.addBytes("été/naïve.py", bytesOf(text));
    zip.finish();

    const nlohmann::json report = inspectWithPython(folder / "out.zip");
    EXPECT_TRUE(report["testzip"].is_null());
    EXPECT_FALSE(report["zip64_end_records"]);
    std::vector<std::string> names;
    for (const nlohmann::json& entry : report["members"]) {
        names.push_back(entry["name"]);
        EXPECT_EQ(entry["date_time"], nlohmann::json({1980, 1, 1, 0, 0, 0}));
        EXPECT_FALSE(entry["local_zip64"]);
        EXPECT_FALSE(entry["central_zip64"]);
        EXPECT_EQ(entry["extract_version"], 20);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"empty dir/", "pkg/large.bin", "pkg/text.py",
                                               "empty.txt", "été/naïve.py"}));
    EXPECT_EQ(member(report, "pkg/large.bin")["sha256"], sha256Hex(large));
    EXPECT_EQ(member(report, "pkg/text.py")["sha256"], sha256Hex(text));
    EXPECT_EQ(member(report, "empty.txt")["size"], 0);
    EXPECT_EQ(member(report, "été/naïve.py")["sha256"], sha256Hex(text));

    EXPECT_EQ(member(report, "été/naïve.py")["flag_bits"], 0x800);
    EXPECT_EQ(member(report, "pkg/text.py")["flag_bits"], 0);
    EXPECT_EQ(member(report, "pkg/text.py")["compress_type"], 8);
    EXPECT_EQ(member(report, "pkg/text.py")["unix_mode"], 0100644);
    EXPECT_TRUE(member(report, "empty dir/")["is_dir"]);
    EXPECT_EQ(member(report, "empty dir/")["unix_mode"], 040755);
}

struct MemberCountCase {
    std::size_t members;
    bool zip64EndRecords;
};

class ZipWriterMemberCountTest : public ::testing::TestWithParam<MemberCountCase> {};

// Past the classic count field's 65535, the member count needs the ZIP64
// end records.
TEST_P(ZipWriterMemberCountTest, MemberCountsBeyondTheClassicFieldNeedZip64EndRecords) {
    const ScratchFolder folder;
    ZipWriter zip(folder / "out.zip");
    char name[32];
    for (std::size_t index = 1; index < GetParam().members; ++index) {
        std::snprintf(name, sizeof name, "d%05zu/", index);
        zip.addDirectory(name);
    }
    zip.addBytes("last.txt", bytesOf("last"));
    zip.finish();

    const nlohmann::json report = inspectWithPython(folder / "out.zip");
    EXPECT_TRUE(report["testzip"].is_null());
    EXPECT_EQ(report["members"].size(), GetParam().members);
    EXPECT_EQ(report["zip64_end_records"], GetParam().zip64EndRecords);
    EXPECT_EQ(member(report, "last.txt")["sha256"], sha256Hex("last"));
}

INSTANTIATE_TEST_SUITE_P(AroundTheLimit, ZipWriterMemberCountTest,
                         ::testing::Values(MemberCountCase{65535, false},
                                           MemberCountCase{65536, true}),
                         [](const auto& count) {
                             return "Members" + std::to_string(count.param.members);
                         });

TEST(ZipWriterTest, RefusesNamesItCannotWriteFaithfully) {
    const ScratchFolder folder;
    ZipWriter zip(folder / "out.zip");
    zip.addBytes("a.txt", bytesOf("a"));
    EXPECT_THROW(zip.addBytes("a.txt", bytesOf("again")), ReleaseError);
    EXPECT_THROW(zip.addDirectory("no-slash"), ReleaseError);
    EXPECT_THROW(zip.addBytes("dir/", bytesOf("")), ReleaseError);
    EXPECT_THROW(zip.addBytes("", bytesOf("")), ReleaseError);
    EXPECT_THROW(zip.addBytes("\xff.txt", bytesOf("")), ReleaseError);
}

// libzip reads each file while `finish` writes the archive: a file that
// changed since it was added is refused then, and no archive is left.
TEST(ZipWriterTest, AFileThatChangesBeforeTheArchiveIsWrittenFailsIt) {
    const ScratchFolder folder;
    const std::filesystem::path source = folder / "source.txt";
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"grows", [&] { writeFile(source, "much longer than before"); }},
        {"shrinks", [&] { writeFile(source, ""); }},
        {"becomes a link",
         [&] {
             std::filesystem::remove(source);
             writeFile(folder / "elsewhere.txt", "short");
             std::filesystem::create_symlink(folder / "elsewhere.txt", source);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        std::filesystem::remove(source);
        writeFile(source, "short");
        ZipWriter zip(folder / "out.zip");
        zip.addFile("source.txt", source);
        change();
        EXPECT_THROW(zip.finish(), ReleaseError);
        EXPECT_FALSE(std::filesystem::exists(folder / "out.zip"));
    }
}

TEST(ZipWriterTest, RefusesSymbolicLinksAndSpecialFilesAsSources) {
    const ScratchFolder folder;
    writeFile(folder / "target.txt", "content");
    std::filesystem::create_symlink(folder / "target.txt", folder / "link.txt");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    ZipWriter zip(folder / "out.zip");
    EXPECT_THROW(zip.addFile("link.txt", folder / "link.txt"), ReleaseError);
    EXPECT_THROW(zip.addFile("fifo", folder / "fifo"), ReleaseError);
}

}  // namespace
}  // namespace corvane::release
