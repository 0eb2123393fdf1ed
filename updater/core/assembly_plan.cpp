/*
 * Matches the pieces of a wanted archive with those of local archives, then carries out the local
 * half of the result. Planning touches no file: it walks the wanted pieces in archive order, so
 * that neighbours can be merged, and yields copies, offset patches and the ranges left to
 * download. Copying takes that plan with the source paths, which must stand in the same order as
 * the archives given to the planning, and writes into a target that is already open.
 */
#include "assembly_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>

#include "open_file.h"

namespace corvane::updater {
namespace {

// The kind belongs to the key because a central entry's hash is taken with its offset field
// zeroed: equal keys there still allow four differing bytes, which a patch must put right.
struct PieceKey {
    ChunkHash hash;
    std::uint64_t length;
    bool centralEntry;

    bool operator==(const PieceKey&) const = default;
};

struct PieceKeyHash {
    std::size_t operator()(const PieceKey& key) const {
        // The hash is already uniformly distributed.
        std::size_t value = 0;
        std::memcpy(&value, key.hash.data(), sizeof value);
        return value ^ key.length;
    }
};

struct LocalPiece {
    std::size_t source;
    std::uint64_t offset;
};

// Takes its error code from errno, so nothing that may change errno can come between the failing
// call and this one.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(errno, std::generic_category()));
}

// The kernel may copy less than asked, so this loops until nothing is left. It advances both
// offsets itself, and the descriptors' own file positions are neither used nor moved.
void copyRange(int from, const std::filesystem::path& fromPath, int to, const LocalCopy& copy) {
    auto source = static_cast<off_t>(copy.from);
    auto target = static_cast<off_t>(copy.to);
    std::uint64_t left = copy.length;
    while (left > 0) {
        // In the kernel: no bytes pass through this process.
        const ssize_t count =
            copy_file_range(from, &source, to, &target, static_cast<std::size_t>(left), 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail("cannot copy from a local archive", fromPath);
        }
        if (count == 0) {
            // A count of zero means the source ended early and sets no errno, so one is chosen for
            // fail; trying again would loop for ever.
            errno = EIO;
            fail("a local archive became shorter", fromPath);
        }
        left -= static_cast<std::uint64_t>(count);
    }
}

}  // namespace

AssemblyPlan planAssembly(const ChunkedArchive& wanted, std::span<const ChunkedArchive> local) {
    std::unordered_map<PieceKey, LocalPiece, PieceKeyHash> held;
    for (std::size_t source = 0; source < local.size(); ++source) {
        for (const ArchiveChunk& chunk : local[source].chunks) {
            // An existing key is left alone, so a piece held more than once is taken from the
            // first archive that has it.
            held.try_emplace(PieceKey{chunk.hash, chunk.length, chunk.centralEntry},
                             LocalPiece{source, chunk.offset});
        }
    }
    AssemblyPlan plan;
    for (const ArchiveChunk& chunk : wanted.chunks) {
        const auto found = held.find(PieceKey{chunk.hash, chunk.length, chunk.centralEntry});
        if (found == held.end()) {
            // Missing pieces that touch become one range: 50 bytes at 100 and 30 bytes at 150 give
            // 80 bytes at 100.
            if (!plan.downloads.empty() &&
                plan.downloads.back().first + plan.downloads.back().length == chunk.offset) {
                plan.downloads.back().length += chunk.length;
            } else {
                plan.downloads.push_back({chunk.offset, chunk.length});
            }
            plan.downloadBytes += chunk.length;
            continue;
        }
        const LocalPiece& piece = found->second;
        if (!plan.copies.empty()) {
            LocalCopy& last = plan.copies.back();
            // Merging needs the same source and no gap on either side. Pieces that are neighbours
            // in the new archive but lie apart in the local one stay separate copies.
            if (last.source == piece.source && last.from + last.length == piece.offset &&
                last.to + last.length == chunk.offset) {
                last.length += chunk.length;
                // A merged copy still brings each entry's old offset along, so every central entry
                // gets its own patch.
                if (chunk.centralEntry)
                    plan.patches.push_back(
                        {chunk.offset + kCentralHeaderOffsetField, chunk.headerOffset});
                continue;
            }
        }
        plan.copies.push_back({piece.source, piece.offset, chunk.offset, chunk.length});
        if (chunk.centralEntry)
            plan.patches.push_back({chunk.offset + kCentralHeaderOffsetField, chunk.headerOffset});
    }
    return plan;
}

void copyLocalPieces(const AssemblyPlan& plan, std::span<const std::filesystem::path> sources,
                     int target, const std::filesystem::path& targetPath) {
    std::vector<std::unique_ptr<OpenFile>> files;
    for (const auto& path : sources) files.push_back(std::make_unique<OpenFile>(path));
    for (const LocalCopy& copy : plan.copies) {
        copyRange(files.at(copy.source)->descriptor(), sources[copy.source], target, copy);
    }
    // Must follow the copies, which would otherwise write the old offsets back over these fields.
    // The bytes go lowest first, as ZIP stores them: 0x01020304 becomes 04 03 02 01.
    for (const HeaderOffsetPatch& patch : plan.patches) {
        const unsigned char field[4] = {static_cast<unsigned char>(patch.value),
                                        static_cast<unsigned char>(patch.value >> 8),
                                        static_cast<unsigned char>(patch.value >> 16),
                                        static_cast<unsigned char>(patch.value >> 24)};
        if (pwrite(target, field, sizeof field, static_cast<off_t>(patch.at)) !=
            static_cast<ssize_t>(sizeof field))
            fail("cannot write the assembled archive", targetPath);
    }
}

}  // namespace corvane::updater
