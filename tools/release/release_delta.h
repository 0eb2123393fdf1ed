// What an update from one archive to another would download: the index and
// the pieces the updater does not hold, as a maker checks before publishing.
#pragma once

#include <filesystem>
#include <ostream>

namespace corvane::release {

// Prints, for an updater that holds `heldArchive` and is offered
// `newArchive`, the bytes it downloads and their share of the new archive.
// Throws ReleaseError when an archive cannot be read.
void describeUpdateDownload(const std::filesystem::path& heldArchive,
                            const std::filesystem::path& newArchive, std::ostream& out);

}  // namespace corvane::release
