// Reading archives the way the reference reader (Python's zipfile) does: a
// table of crafted archives and what reading every non-directory member
// gives, content or fault.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bundle_integrity.h"
#include "core/zip_directory.h"
#include "core/zip_member_reader.h"
#include "test_case_name.h"
#include "test_zip_writer.h"

namespace corvane::updater {
namespace {

using testing::buildTestZip;
using testing::bytesOf;
using testing::crcOf;
using testing::deflated;
using testing::kDeflateMethod;
using testing::kStoredMethod;
using testing::TestArchive;
using testing::TestMember;
using Kind = ArchiveError::Kind;
using Members = std::vector<std::pair<std::string, std::string>>;

// Joins the pieces in the order they arrive, so a test can compare the whole content however the
// reader splits it.
struct CollectContent final : MemberContentSink {
    void consume(std::span<const std::byte> piece) override {
        content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
    std::string content;
};

// Members read before a fault stay in the list, so a fault does not imply that it is empty.
struct ReadResult {
    Members members;            // name and content of every non-directory member
    std::optional<Kind> fault;  // what stopped the reading
    std::string message;
};

// Parses the directory, then reads the members in the order it returns them. The first
// ArchiveError from either step ends the reading and is kept as kind and message. An exception of
// another type is not caught here and fails the test.
ReadResult readEveryMember(const std::string& archive) {
    ReadResult result;
    try {
        // One inflater serves all members, so a deflated member also depends on the state left by
        // the one before it.
        Inflater inflater;
        for (const ZipEntry& entry : readZipDirectory(bytesOf(archive))) {
            // A directory's local header is not looked at, so contradictions in it go unnoticed.
            if (entry.isDirectory()) continue;
            // A new sink for each member keeps contents apart. The member is recorded only after
            // readZipMember returns, so a bad CRC found at the end leaves no partial entry.
            CollectContent sink;
            readZipMember(bytesOf(archive), entry, inflater, sink);
            result.members.emplace_back(entry.name, sink.content);
        }
    } catch (const ArchiveError& error) {
        result.fault = error.kind();
        result.message = error.what();
    }
    return result;
}

// One row of the table. The archive is a function, so its bytes are built when the test runs and
// not when the table is made. Either members or fault applies: with a fault set, members is not
// compared.
struct ReadingCase {
    std::string label;
    std::function<std::string()> archive;
    Members members = {};                      // expected when no fault
    std::optional<Kind> fault = std::nullopt;  // expected fault
    std::string messagePart = "";              // part of the fault's message
};

// GoogleTest finds this by argument-dependent lookup and prints the label as the parameter's
// value.
void PrintTo(const ReadingCase& readingCase, std::ostream* out) { *out << readingCase.label; }

// For cases that need nothing special at archive level: no prepended bytes, no comment and real
// directory values.
std::string zipOf(std::vector<TestMember> members) {
    return buildTestZip({.members = std::move(members)});
}

const std::string text = "print('hello from the bundle')\n";
// The numbers jump about (0, 7919, 5831, ...) and repeat only after 10007 lines, far beyond
// deflate's 32 KiB window. The compressed form therefore stays well above the 1000 bytes that a
// case below cuts it to.
const std::string longText = [] {
    std::string value;
    for (int line = 0; value.size() < 700'000; ++line)
        value += "line " + std::to_string(line * 7919 % 10007) + "\n";
    return value;
}();

// Rows give label, archive, members, fault and message part by position, so a faulting row needs
// an empty members list as a placeholder. Designated initialisers must follow the order in which
// the fields are declared. Labels must stay distinct after testNameOf has replaced their
// punctuation and spaces, because GoogleTest rejects duplicate test names.
std::vector<ReadingCase> readingCases() {
    return {
        {"stored member",
         [] { return zipOf({{.name = "a.py", .content = text, .method = kStoredMethod}}); },
         {{"a.py", text}}},
        {"deflated member",
         [] { return zipOf({{.name = "a.py", .content = text}}); },
         {{"a.py", text}}},
        {"deflated member larger than one output buffer",
         [] { return zipOf({{.name = "big.txt", .content = longText}}); },
         {{"big.txt", longText}}},
        {"stored member larger than one output buffer",
         [] { return zipOf({{.name = "big.txt", .content = longText, .method = kStoredMethod}}); },
         {{"big.txt", longText}}},
        {"empty member", [] { return zipOf({{.name = "empty", .content = ""}}); }, {{"empty", ""}}},
        {"empty archive", [] { return zipOf({}); }, {}},
        {"directory entries are not read",
         [] {
             // The local name "other" contradicts "pkg/" and would be a fault if the entry were
             // read, so success shows that it was skipped.
             return zipOf({{.name = "pkg/", .content = "", .localName = "other"},
                           {.name = "pkg/a.py", .content = text}});
         },
         {{"pkg/a.py", text}}},
        {"archive comment",
         [] {
             // The end record no longer sits exactly 22 bytes before the end, so the reader has to
             // search backwards for it.
             return buildTestZip(
                 {.members = {{.name = "a", .content = text}}, .comment = "release 7"});
         },
         {{"a", text}}},
        {"declared comment longer than the comment",
         [] {
             // Forty bytes are declared and one is present; the reader accepts the shorter
             // comment.
             return buildTestZip({.members = {{.name = "a", .content = text}},
                                  .comment = "x",
                                  .commentLength = 40});
         },
         {{"a", text}}},
        {"end record signature inside the comment wins",
         [] {
             // The comment has the 4 + 18 bytes of a full end record, and the search from the end
             // meets it first. Its size and offset fields read as 0x01010101, about 16.8 million,
             // far more than the archive holds.
             return buildTestZip(
                 {.members = {{.name = "a", .content = text}},
                  .comment = std::string("PK\x05\x06", 4) + std::string(18, '\x01')});
         },
         {},
         Kind::BadZipFile,
         "Bad offset for central directory"},
        {"end record beyond the 64 KiB comment window",
         [] {
             // 65535 is the longest comment a 16-bit length can declare. With it the 22-byte
             // record starts 65557 bytes before the end, and the text added below moves it further
             // away.
             std::string archive = buildTestZip(
                 {.members = {{.name = "a", .content = text}}, .comment = std::string(65535, 'c')});
             return archive + "trailing bytes push the record out of reach";
         },
         {},
         Kind::BadZipFile,
         "File is not a zip file"},
        {"data prepended to the archive",
         [] {
             // The recorded offsets ignore the 1000 bytes in front, so the reader must work out
             // the shift and add it to each member's offset.
             return buildTestZip(
                 {.members = {{.name = "a", .content = text}, {.name = "b", .content = "b"}},
                  .prepended = std::string(1000, '#')});
         },
         {{"a", text}, {"b", "b"}}},
        {"nothing at all",
         [] { return std::string(); },
         {},
         Kind::BadZipFile,
         "File is not a zip file"},
        {"end record cut short",
         [] {
             std::string archive = zipOf({{.name = "a", .content = text}});
             // With an empty comment the last byte belongs to the end record itself, which leaves
             // 21 of its 22 bytes.
             archive.pop_back();
             return archive;
         },
         {},
         Kind::BadZipFile,
         "File is not a zip file"},
        {"directory offset past its real place moves members before the start",
         [] {
             // The directory really starts less than 70 bytes in. The reader takes the difference
             // from the recorded 200 as a shift, here negative, and applying it to the member's
             // offset 0 gives a position before the start.
             return buildTestZip(
                 {.members = {{.name = "a", .content = text}}, .directoryOffset = 200});
         },
         {},
         Kind::ValueError,
         "negative seek value"},
        {"directory larger than the bytes before the end record",
         [] {
             // Going back 100,000 bytes from the end record would lead to a place before the start
             // of the archive.
             return buildTestZip(
                 {.members = {{.name = "a", .content = text}}, .directorySize = 100'000});
         },
         {},
         Kind::BadZipFile,
         "Bad offset for central directory"},
        {"directory size ending inside an entry",
         [] {
             // Ten bytes cannot hold even the fixed 46-byte part of a central entry.
             return buildTestZip({.members = {{.name = "a", .content = text}},
                                  .directoryOffset = 0,
                                  .directorySize = 10});
         },
         {},
         Kind::BadZipFile,
         "Truncated central directory"},
        {"ZIP64 end records",
         [] {
             // The classic record then holds only saturated counts, size and offset, so the real
             // values have to come from the ZIP64 record.
             return buildTestZip(
                 {.members = {{.name = "a", .content = text}}, .zip64EndRecords = true});
         },
         {{"a", text}}},
        {"ZIP64 end records after prepended data",
         [] {
             // The locator's offset is also 4 short of the ZIP64 record's place in the whole data,
             // and the archive must still be readable.
             return buildTestZip({.members = {{.name = "a", .content = text}},
                                  .prepended = "stub",
                                  .zip64EndRecords = true});
         },
         {{"a", text}}},
        {"ZIP64 locator naming two disks",
         [] {
             // The records are otherwise well formed, so the disk count alone causes the fault.
             return buildTestZip({.members = {{.name = "a", .content = text}},
                                  .zip64EndRecords = true,
                                  .zip64DiskCount = 2});
         },
         {},
         Kind::BadZipFile,
         "span multiple disks"},
        {"ZIP64 extra field",
         [] { return zipOf({{.name = "a", .content = text, .zip64Extra = true}}); },
         {{"a", text}}},
        {"ZIP64 values missing from the extra field",
         [] {
             // The saturated compressed size calls for a ZIP64 value, but the extra has tag 1 and
             // length 0. The uncompressed size is an ordinary number, so the compressed size is
             // the first value found lacking.
             return zipOf({{.name = "a",
                            .content = text,
                            .compressedSize = 0xFFFF'FFFF,
                            .extraAfter = std::string("\x01\x00\x00\x00", 4)}});
         },
         {},
         Kind::BadZipFile,
         "Corrupt zip64 extra field. Compress size not found."},
        {"extra field longer than its room",
         [] {
             // Little-endian tag 0x0009 and length 0x0030, which is 48, with only the two bytes
             // "zz" behind them.
             return zipOf({{.name = "a",
                            .content = text,
                            .extraAfter = std::string("\x09\x00\x30\x00zz", 6)}});
         },
         {},
         Kind::BadZipFile,
         "Corrupt extra field 0009 (size=48)"},
        {"unknown extra fields are skipped",
         [] {
             // Tag 0x5455 with length 1 and its single byte: well formed, so the reader can step
             // over it.
             return zipOf({{.name = "a",
                            .content = text,
                            .extraAfter = std::string("\x55\x54\x01\x00\x07", 5)}});
         },
         {{"a", text}}},
        {"ZIP64 header offset past what a file position holds",
         [] {
             // 2^63 is one more than a signed 64-bit position can hold. The ZIP64 extra is needed
             // to carry it, because the classic field has only 32 bits.
             return zipOf({{.name = "a",
                            .content = text,
                            .headerOffset = std::uint64_t{1} << 63,
                            .zip64Extra = true}});
         },
         {},
         Kind::OverflowError,
         "too large"},
        {"header offset past the end",
         [] { return zipOf({{.name = "a", .content = text, .headerOffset = 50'000}}); },
         {},
         Kind::BadZipFile,
         "Truncated file header"},
        {"header offset at another place",
         [] { return zipOf({{.name = "a", .content = text, .headerOffset = 3}}); },
         {},
         Kind::BadZipFile,
         "Bad magic number for file header"},
        {"bad CRC",
         [] { return zipOf({{.name = "a.py", .content = text, .crc = 1234}}); },
         {},
         Kind::BadZipFile,
         "Bad CRC-32 for file 'a.py'"},
        {"bad CRC of a stored member",
         [] { return zipOf({{.name = "a", .content = text, .method = kStoredMethod, .crc = 99}}); },
         {},
         Kind::BadZipFile,
         "Bad CRC-32"},
        {"recorded size shorter than the content: content cut at that size",
         [] {
             // The CRC is that of the five bytes "print", since the check covers what the reader
             // hands out and not all that the stream holds.
             return zipOf({{.name = "a",
                            .content = text,
                            .crc = crcOf(text.substr(0, 5)),
                            .uncompressedSize = 5}});
         },
         {{"a", text.substr(0, 5)}}},
        {"stored data shorter than the recorded size ends early",
         [] {
             // The recorded uncompressed size is still the full text's, while data and compressed
             // size are 7 bytes. With a CRC that matches those bytes, the early end is not a
             // fault.
             return zipOf({{.name = "a",
                            .content = text,
                            .method = kStoredMethod,
                            .data = text.substr(0, 7),
                            .crc = crcOf(text.substr(0, 7))}});
         },
         {{"a", text.substr(0, 7)}}},
        {"deflate stream cut short",
         [] {
             // The CRC is still that of the whole text, so the cut shows up as a checksum mismatch
             // and not as a zlib error.
             const std::string cut = deflated(longText).substr(0, 1000);
             return zipOf({{.name = "a", .content = longText, .data = cut}});
         },
         {},
         Kind::BadZipFile,
         "Bad CRC-32"},
        {"corrupt deflate stream",
         [] {
             // The low three bits of 0xff mark a final block of type 3, which deflate reserves, so
             // decompression fails at the first block.
             return zipOf(
                 {{.name = "a", .content = text, .data = std::string("\xff\xff\xff\xff", 4)}});
         },
         {},
         Kind::ZlibError,
         "while decompressing data"},
        {"member data running into the next member",
         [] {
             // The first member's data would end at 30 + 1 + 500 = 531, well past the second
             // member's local header.
             return zipOf({{.name = "a", .content = text, .compressedSize = 500},
                           {.name = "b", .content = text}});
         },
         {},
         Kind::BadZipFile,
         "Overlapped entries: 'a'"},
        {"two entries sharing one local header",
         [] {
             // Name, content and CRC agree with the first header, so the shared offset is the only
             // thing wrong.
             return zipOf({{.name = "a", .content = text},
                           {.name = "a", .content = text, .headerOffset = 0}});
         },
         {},
         Kind::BadZipFile,
         "Overlapped entries"},
        {"member data running past the end of the archive",
         [] {
             // The second entry's offset of 90,000 leaves the first one room for its 20,000
             // declared bytes, so no overlap is reported and the reader runs out of data instead.
             // That entry is a directory, so its false offset is not followed. The empty message
             // part below matches any message.
             return zipOf({{.name = "a",
                            .content = std::string(10'000, 'x'),
                            .method = kStoredMethod,
                            .data = "xx",
                            .compressedSize = 20'000},
                           {.name = "later/", .content = "", .headerOffset = 90'000}});
         },
         {},
         Kind::EOFError,
         ""},
        {"code page 437 name",
         [] { return zipOf({{.name = "caf\x82.txt", .content = text}}); },
         {{"caf\xc3\xa9.txt", text}}},
        {"UTF-8 name",
         [] { return zipOf({{.name = "caf\xc3\xa9.txt", .content = text, .flags = 0x800}}); },
         {{"caf\xc3\xa9.txt", text}}},
        {"invalid UTF-8 name flagged UTF-8",
         [] { return zipOf({{.name = "caf\xe9.txt", .content = text, .flags = 0x800}}); },
         {},
         Kind::UnicodeDecodeError,
         "can't decode byte 0xe9"},
        {"UTF-8 encoded surrogate flagged UTF-8",
         [] { return zipOf({{.name = "\xed\xa0\x80", .content = text, .flags = 0x800}}); },
         {},
         Kind::UnicodeDecodeError,
         "invalid continuation byte"},
        {"local name in UTF-8, central name in code page 437, same text",
         [] { return zipOf({{.name = "plain.txt", .content = text, .localFlags = 0x800}}); },
         {{"plain.txt", text}}},
        {"local name decoded differently",
         [] { return zipOf({{.name = "caf\xc3\xa9", .content = text, .localFlags = 0x800}}); },
         {},
         Kind::BadZipFile,
         "and header b'caf\\xc3\\xa9' differ"},
        {"local name differs",
         [] { return zipOf({{.name = "a.py", .content = text, .localName = "b.py"}}); },
         {},
         Kind::BadZipFile,
         "File name in directory 'a.py' and header b'b.py' differ."},
        {"name cut at its NUL; the header keeps the whole name",
         [] { return zipOf({{.name = std::string("shown.txt\0hidden", 16), .content = text}}); },
         {{"shown.txt", text}}},
        {"invalid UTF-8 after a NUL still fails",
         [] {
             // The bad byte lies behind the NUL, so the fault shows that the whole name is decoded
             // before it is cut.
             return zipOf({{.name = std::string("a\0\xff", 3), .content = text, .flags = 0x800}});
         },
         {},
         Kind::UnicodeDecodeError,
         ""},
        {"encrypted member",
         [] { return zipOf({{.name = "a", .content = text, .flags = 0x1}}); },
         {},
         Kind::RuntimeError,
         "password required"},
        {"compressed patched data",
         [] { return zipOf({{.name = "a", .content = text, .flags = 0x20}}); },
         {},
         Kind::NotImplementedError,
         "flag bit 5"},
        {"strong encryption",
         [] { return zipOf({{.name = "a", .content = text, .flags = 0x40}}); },
         {},
         Kind::NotImplementedError,
         "flag bit 6"},
        {"bzip2 member",
         [] { return zipOf({{.name = "a", .content = text, .method = 12}}); },
         {},
         Kind::NotImplementedError,
         "bzip2"},
        {"unknown compression method",
         [] { return zipOf({{.name = "a", .content = text, .method = 99}}); },
         {},
         Kind::NotImplementedError,
         "That compression method is not supported"},
        {"version needed to extract beyond 6.3",
         [] { return zipOf({{.name = "a/", .content = "", .extractVersion = 64}}); },
         {},
         Kind::NotImplementedError,
         "zip file version 6.4"},
    };
}

class ZipReading : public ::testing::TestWithParam<ReadingCase> {};

// Builds the row's archive, reads it and checks either the fault or the full member list. The
// message is streamed into the checks so that an unexpected fault explains itself.
TEST_P(ZipReading, GivesTheReferenceReadersContentOrFault) {
    const ReadingCase& readingCase = GetParam();
    const ReadResult result = readEveryMember(readingCase.archive());
    if (readingCase.fault) {
        // An assertion that stops here, because the message is worth comparing only when the kind
        // is right.
        ASSERT_EQ(result.fault, readingCase.fault) << result.message;
        EXPECT_NE(result.message.find(readingCase.messagePart), std::string::npos)
            << result.message;
    } else {
        ASSERT_FALSE(result.fault) << result.message;
        // Compares order as well as names and contents, so members must come back in directory
        // order.
        EXPECT_EQ(result.members, readingCase.members);
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipReading, ::testing::ValuesIn(readingCases()),
                         [](const ::testing::TestParamInfo<ReadingCase>& testInfo) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and the labels contain spaces and punctuation.
                             return testing::testNameOf(testInfo.param.label);
                         });

// The classic size and offset fields are saturated here, so the right numbers can come only from
// the ZIP64 extra.
TEST(ZipDirectory, OffsetsAndSizesComeFromZip64Fields) {
    const std::string archive = buildTestZip(
        {.members = {{.name = "a", .content = text, .zip64Extra = true}}, .prepended = "12345"});
    const std::vector<ZipEntry> entries = readZipDirectory(bytesOf(archive));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].uncompressedSize, text.size());
    EXPECT_EQ(entries[0].compressedSize, deflated(text).size());
    // The extra records offset 0, and the 5 prepended bytes are added to it: 0 + 5 = 5.
    EXPECT_TRUE(entries[0].localHeaderOffset == 5);
}

}  // namespace
}  // namespace corvane::updater
