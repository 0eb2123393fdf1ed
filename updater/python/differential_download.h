// The download that fetches only what changed: when the offer names an
// index of its archive and the updater holds verified archives of other
// versions, the new archive is assembled from their pieces and HTTP range
// requests for the rest.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::updater::bindings {

// Assembles the offered archive at `zipPath` (in the install's work area).
// Its SHA-256 (lowercase hex, read back from the file) when that is the
// offered one, so that it is not read a second time; none when there is no
// index, no local archive, or anything on the way went wrong (the index, a
// range, the connection, the digest): the caller then downloads the whole
// bundle as it would have anyway, into the same path. Nothing is
// reported and `last_error` is untouched. Errors of the progress callback,
// and failures that are no exchange, disk or format fault, propagate.
std::optional<std::string> assembleFromLocalArchives(const pybind11::object& self,
                                                     const pybind11::object& info,
                                                     const pybind11::object& zipPath,
                                                     std::int64_t expectedSize, std::int64_t cap,
                                                     const pybind11::object& progressCallback);

}  // namespace corvane::updater::bindings
