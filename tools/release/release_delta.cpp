/*
 * Estimates the download for an update between two archives. Both are cut into pieces, a plan
 * works out which byte ranges of the new archive the held one cannot supply, and the totals are
 * printed. The final figure adds the index to either those ranges or the whole archive, depending
 * on how large a share the ranges make up.
 */
#include "release_delta.h"

#include <array>
#include <cstdio>
#include <string>

#include "core/archive_chunks.h"
#include "core/assembly_plan.h"
#include "core/bundle_integrity.h"
#include "core/chunk_index.h"
#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {
namespace {

updater::ChunkedArchive piecesOf(const std::filesystem::path& archive) {
    try {
        return updater::chunkArchive(archive);
    } catch (const updater::ArchiveError& error) {
        throw ReleaseError("cannot read " + inQuotes(archive) + ": " + error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        throw ReleaseError("cannot read " + inQuotes(archive) + ": " + error.what());
    }
}

std::string share(std::uint64_t part, std::uint64_t whole) {
    std::array<char, 32> text{};
    // An empty archive would mean dividing by zero, so it is shown as 0.00%. Otherwise 1 of 3
    // gives 33.33%.
    std::snprintf(
        text.data(), text.size(), "%.2f%%",
        whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text.data();
}

}  // namespace

void describeUpdateDownload(const std::filesystem::path& heldArchive,
                            const std::filesystem::path& newArchive, std::ostream& out) {
    const updater::ChunkedArchive held = piecesOf(heldArchive);
    const updater::ChunkedArchive wanted = piecesOf(newArchive);
    const std::uint64_t indexBytes = updater::encodeChunkIndex(wanted).size();
    // planAssembly takes a span of held archives; this one views the single local variable in
    // place.
    const updater::AssemblyPlan plan = updater::planAssembly(wanted, std::span(&held, 1));
    const std::uint64_t reused = wanted.size - plan.downloadBytes;
    out << "archive: " << wanted.size << " bytes in " << wanted.chunks.size() << " pieces\n";
    out << "index: " << indexBytes << " bytes\n";
    out << "held locally: " << reused << " bytes (" << share(reused, wanted.size) << ")\n";
    out << "ranges: " << plan.downloadBytes << " bytes in " << plan.downloads.size() << " ranges\n";
    const bool differential = static_cast<double>(plan.downloadBytes) <=
                              updater::kLargestDifferentialShare * static_cast<double>(wanted.size);
    // The index is counted in both cases. With an index of 1000 bytes, an archive of 100000 and
    // ranges of 20000, the total is 21000 (21.00%) if the ranges are within the limit, and 101000
    // (101.00%) if not.
    const std::uint64_t download = indexBytes + (differential ? plan.downloadBytes : wanted.size);
    out << "download: " << download << " bytes (" << share(download, wanted.size)
        << " of the archive" << (differential ? "" : "; the whole archive, as too much changed")
        << ")\n";
}

}  // namespace corvane::release
