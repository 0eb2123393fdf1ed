// Streams that libdeflate inflates and zlib refuses ("invalid bit length
// repeat" and its kind), inside an archive whose digest is the signed one,
// where members are read with libdeflate first: the folder never matches
// content the signed stream does not hold.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bundle_integrity.h"
#include "corvane_test_support/marker_names.h"
#include "corvane_test_support/scratch_folder.h"
#include "test_zip_writer.h"

namespace corvane::updater {
namespace {

using test_support::ScratchFolder;
using test_support::writeFile;
using testing::buildTestZip;
using testing::deflated;
using testing::TestMember;

// The two inflaters on one raw deflate stream, with buffers kept from
// stream to stream: thousands of streams are tried.
class TwoInflaters {
  public:
    TwoInflaters() : libdeflate_(libdeflate_alloc_decompressor()) {
        if (libdeflate_ == nullptr || inflateInit2(&zlib_, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~TwoInflaters() {
        libdeflate_free_decompressor(libdeflate_);
        inflateEnd(&zlib_);
    }
    TwoInflaters(const TwoInflaters&) = delete;
    TwoInflaters& operator=(const TwoInflaters&) = delete;

    // Whether zlib, as Python's zlib.decompressobj(-15) drives it, refuses
    // the stream.
    bool zlibRefuses(const std::string& stream) {
        inflateReset(&zlib_);
        zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
        zlib_.avail_in = static_cast<uInt>(stream.size());
        int status = Z_OK;
        while (status == Z_OK) {
            zlib_.next_out = reinterpret_cast<Bytef*>(output_.data());
            zlib_.avail_out = static_cast<uInt>(output_.size());
            status = inflate(&zlib_, Z_SYNC_FLUSH);
            if (status == Z_BUF_ERROR && zlib_.avail_out != 0) break;  // input used up
            if (status == Z_BUF_ERROR) status = Z_OK;
        }
        return status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR;
    }

    // What libdeflate inflates the stream to, if it takes it and the
    // content fits the buffer.
    std::optional<std::string> libdeflateContent(const std::string& stream) {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        if (libdeflate_deflate_decompress_ex(libdeflate_, stream.data(), stream.size(),
                                             output_.data(), output_.size(), &consumed,
                                             &produced) != LIBDEFLATE_SUCCESS) {
            return std::nullopt;
        }
        return output_.substr(0, produced);
    }

  private:
    libdeflate_decompressor* libdeflate_;              // owned
    z_stream zlib_{};                                  // a raw-deflate inflater
    std::string output_ = std::string(1 << 16, '\0');  // where either writes
};

// Text of many short lines: compresses into a dynamic Huffman block, whose
// code-length header is where the two inflaters part.
std::string sourceText(unsigned seed) {
    std::string text;
    std::uint32_t state = seed;
    while (text.size() < 3'000) {
        state = state * 1'103'515'245u + 12'345u;
        text += "value_" + std::to_string(state % 97) + " = compute(" +
                std::to_string((state >> 8) % 1013) + ")\n";
    }
    return text;
}

struct Disagreement {
    std::string original;  // what the stream held before one bit flipped
    std::string stream;    // the flipped stream: zlib refuses it, libdeflate takes it
    std::string libdeflateContent;
};

// One-bit flips of real streams, found by trying them in order.
std::vector<Disagreement> findDisagreements(std::size_t wanted) {
    TwoInflaters inflaters;
    std::vector<Disagreement> found;
    for (unsigned seed = 1; seed <= 40 && found.size() < wanted; ++seed) {
        const std::string original = sourceText(seed);
        const std::string stream = deflated(original);
        // The block header with its code lengths comes first.
        const std::size_t headerBits = std::min<std::size_t>(stream.size() * 8, 800);
        for (std::size_t bit = 3; bit < headerBits && found.size() < wanted; ++bit) {
            std::string flipped = stream;
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            if (!inflaters.zlibRefuses(flipped)) continue;
            if (auto content = inflaters.libdeflateContent(flipped)) {
                found.push_back({original, flipped, std::move(*content)});
            }
        }
    }
    return found;
}

// The signed-archive comparison, with an archive fault counted as the
// verification counts it: no match.
bool signedComparisonMatches(const ScratchFolder& folder) {
    const std::string digest = sha256Hex(readWholeFile(folder.path() / ".bundle.zip"));
    try {
        return folderMatchesSignedArchive(folder.path(), folder.path() / ".bundle.zip", digest,
                                          test_support::markerNames());
    } catch (const ArchiveError&) {
        return false;
    }
}

// The comparison as zipfile reads the same archive (Updater._intact).
bool intactMatches(const ScratchFolder& folder) {
    try {
        return folderMatchesArchive(folder.path(), readWholeFile(folder.path() / ".bundle.zip"),
                                    test_support::markerNames());
    } catch (const ArchiveError&) {
        return false;
    }
}

TEST(InflaterDisagreement, NoFolderMatchesAStreamZlibRefuses) {
    const std::vector<Disagreement> disagreements = findDisagreements(4);
    ASSERT_FALSE(disagreements.empty()) << "no one-bit flip found that only zlib refuses";
    for (const Disagreement& disagreement : disagreements) {
        ASSERT_NE(disagreement.libdeflateContent, disagreement.original);
        struct Case {
            const char* label;
            const std::string& recorded;   // the content the directory's CRC and size are of
            const std::string& installed;  // the folder's file
        };
        for (const Case& folderCase : {
                 // The stream was damaged after the content was recorded.
                 Case{"original recorded and installed", disagreement.original,
                      disagreement.original},
                 // The folder holds what libdeflate makes of it, the record does not.
                 Case{"original recorded, libdeflate's installed", disagreement.original,
                      disagreement.libdeflateContent},
                 // The record is libdeflate's, the folder is not.
                 Case{"libdeflate's recorded, original installed", disagreement.libdeflateContent,
                      disagreement.original},
             }) {
            SCOPED_TRACE(folderCase.label);
            const ScratchFolder folder;
            writeFile(folder / "main.py", folderCase.installed);
            writeFile(folder / ".bundle.zip", buildTestZip({.members = {{
                                                                .name = "main.py",
                                                                .content = folderCase.recorded,
                                                                .data = disagreement.stream,
                                                            }}}));
            EXPECT_FALSE(signedComparisonMatches(folder));
            EXPECT_FALSE(intactMatches(folder));
        }
    }
}

TEST(InflaterDisagreement, SoundMembersOfTheSignedArchiveStillMatch) {
    // The same archives without the flip: libdeflate answers for every member.
    const ScratchFolder folder;
    std::vector<TestMember> members;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::string name = "module" + std::to_string(seed) + ".py";
        members.push_back({.name = name, .content = sourceText(seed)});
        writeFile(folder / name, sourceText(seed));
    }
    // And one larger than what is read at once, inflated by zlib as it streams.
    std::string large(9 * 1024 * 1024, '\0');
    for (std::size_t index = 0; index < large.size(); ++index)
        large[index] = static_cast<char>((index * 2'654'435'761u) >> 13);
    members.push_back({.name = "assets/large.bin", .content = large});
    writeFile(folder / "assets/large.bin", large);
    writeFile(folder / ".bundle.zip", buildTestZip({.members = members}));
    EXPECT_TRUE(signedComparisonMatches(folder));
    EXPECT_TRUE(intactMatches(folder));
}

}  // namespace
}  // namespace corvane::updater
