#include "bundle_index.h"

#include <span>
#include <vector>

#include "core/archive_chunks.h"
#include "core/bundle_integrity.h"
#include "core/chunk_index.h"
#include "output_file.h"
#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

void writeBundleIndex(const std::filesystem::path& archivePath,
                      const std::filesystem::path& indexPath) {
    std::vector<std::byte> index;
    try {
        // The updater's own cutting, so that the pieces it finds in the
        // archives it holds are the pieces listed here.
        index = updater::encodeChunkIndex(updater::chunkArchive(archivePath));
    } catch (const updater::ArchiveError& error) {
        throw ReleaseError("cannot index " + inQuotes(archivePath) + ": " + error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        throw ReleaseError("cannot index " + inQuotes(archivePath) + ": " + error.what());
    }
    OutputFile file(indexPath);
    file.write(std::span(reinterpret_cast<const unsigned char*>(index.data()), index.size()));
    file.syncAndClose();
}

}  // namespace corvane::release
