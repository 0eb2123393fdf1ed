// The download that fetches only what changed: when the offer names an
// index of its archive and the updater holds verified archives of other
// versions, the new archive is assembled from their pieces and HTTP range
// requests for the rest.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace corvane::updater::bindings {

// Assembles the offered archive at `zipPath` (in the install's work area).
// True when the file there then has the offered SHA-256; false when there
// is no index, no local archive, or anything on the way went wrong (the
// index, a range, the connection, the digest): the caller then downloads
// the whole bundle as it would have anyway, into the same path. Nothing is
// reported and `last_error` is untouched. Errors of the progress callback,
// and failures that are no exchange, disk or format fault, propagate.
bool assembleFromLocalArchives(const pybind11::object& self, const pybind11::object& info,
                               const pybind11::object& zipPath, std::int64_t expectedSize,
                               std::int64_t cap, const pybind11::object& progressCallback);

}  // namespace corvane::updater::bindings
