// How much a bundle download may read at once and in total.
#pragma once

#include <algorithm>
#include <cstdint>

namespace corvane::updater::bindings {

// Bytes asked of the connection per read, and written per write.
inline constexpr std::int64_t kDownloadChunkBytes = 65536;
// No bundle may be larger (300 MiB), announced or not.
inline constexpr std::int64_t kLargestBundleBytes = 314572800;
// Tolerance over the announced size (1 MiB).
inline constexpr std::int64_t kAnnouncedSizeSlackBytes = 1048576;

// The most bytes a download may deliver when the offer announced
// `announcedSize` bytes; 0 means that no size was announced.
constexpr std::int64_t downloadCap(std::int64_t announcedSize) {
    if (announcedSize == 0) return kLargestBundleBytes;
    return std::min(announcedSize + kAnnouncedSizeSlackBytes, kLargestBundleBytes);
}

}  // namespace corvane::updater::bindings
