// The index written beside a packed archive, from which updaters that hold
// an earlier version download only the pieces that changed.
#pragma once

#include <filesystem>

namespace corvane::release {

// Writes the index of the archive at `archivePath` to the new file
// `indexPath`, synced. Throws ReleaseError.
void writeBundleIndex(const std::filesystem::path& archivePath,
                      const std::filesystem::path& indexPath);

}  // namespace corvane::release
