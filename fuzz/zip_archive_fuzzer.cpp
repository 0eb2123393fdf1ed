// The archive reader behind Updater._intact and _verified on any bytes: the
// directory, then every member, compared with an empty version folder.
// Only the faults zipfile would raise may come out, and the answer must be
// the empty folder's: true exactly when the archive holds no file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "core/bundle_integrity.h"
#include "core/zip_directory.h"
#include "corvane_test_support/marker_names.h"
#include "corvane_test_support/scratch_folder.h"
#include "fuzz/fuzz_support.h"

using namespace corvane::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const corvane::test_support::ScratchFolder emptyFolder("corvane-fuzz-zip-archive");
    const std::span<const std::byte> archive(reinterpret_cast<const std::byte*>(data), size);
    bool matches = false;
    try {
        matches =
            folderMatchesArchive(emptyFolder.path(), archive, corvane::test_support::markerNames());
    } catch (const ArchiveError&) {
        return 0;
    }
    bool holdsAFile = false;
    for (const ZipEntry& entry : readZipDirectory(archive)) holdsAFile |= !entry.isDirectory();
    corvane::fuzz::require(matches == !holdsAFile,
                           "an empty folder matches only an archive without files");
    return 0;
}
