// `Updater._info` and `Updater.check`: asking the update service whether a
// newer bundle exists, the cache of its last good answer, and the fall-back
// to that cache when the service cannot be reached.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// The UpdateInfo record of one decoded answer of the update service. Raises
// ValueError when the answer, or its true "latest" member, is no JSON
// object: such an answer is as unusable as one that does not parse.
pybind11::object updateInfoFromAnswer(pybind11::object self, pybind11::object body);

// Asks the update service, caches the answer and returns its record. A
// failed exchange, an undecodable answer or an unwritable cache sets
// `last_error` and returns the cached answer with `update_available` false
// (or UpdateInfo() without a usable cache). Stores the result in `_last_info`.
pybind11::object checkForUpdate(pybind11::object self);

}  // namespace corvane::updater::bindings
