// What the fuzz targets share beyond the tests' support
// (corvane_test_support: a scratch folder per target, the marker names of a
// version folder): a check that stops the run on a broken promise.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz {

// A broken promise is a finding: abort, so libFuzzer saves the input and
// the replay fails.
inline void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

}  // namespace corvane::fuzz
