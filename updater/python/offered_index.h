// Where the index of the offered bundle is, when the update service names
// one: "index_url" in the answer's "latest" object. The offer record has no
// field for it (older updaters ignore the member), so it is read from the
// cached answer, and only when that answer offers the very bundle of the
// record.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// The HTTPS address of the offered bundle's index, or None.
pybind11::object offeredIndexUrl(const pybind11::object& self, const pybind11::object& info);

}  // namespace corvane::updater::bindings
