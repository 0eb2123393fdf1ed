// Downloading chosen byte ranges of a bundle with HTTP range requests,
// several ranges per request, straight into the archive being assembled.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>

#include "core/assembly_plan.h"

namespace corvane::updater::bindings {

// What a differential download may still fetch, and reports as it goes.
struct FetchBudget {
    std::int64_t fetched = 0;   // bytes of answer bodies read so far (the index included)
    std::int64_t cap = 0;       // the most bytes of answer bodies allowed
    std::int64_t planned = 0;   // what the progress reports as the total
    pybind11::object progress;  // progress_cb, or None
};

// Calls the budget's progress callback (when it is a true value) with the
// bytes fetched so far and the planned total. An error it raises becomes a
// ProgressCallbackFailure.
void reportProgress(FetchBudget& budget);

// Fetches every range of `ranges` from `bundleUrl` and writes each at its
// offset into `target`. The server must answer 206 with exactly the ranges
// asked for (one range as it is, several as multipart/byteranges) and name
// `archiveSize` as the whole; anything else raises DifferentialFailure, and
// a failed exchange raises the Python error. Each body byte read counts
// against the budget, and more than its cap is a DifferentialFailure.
void fetchRanges(const pybind11::object& self, const pybind11::object& bundleUrl,
                 std::span<const ByteRange> ranges, std::uint64_t archiveSize, int target,
                 FetchBudget& budget);

}  // namespace corvane::updater::bindings
