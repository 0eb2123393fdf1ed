// Which manifests a bundle may carry: one rule for the install and for the
// verification at every start, so that the two cannot drift apart.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Whether `manifest` (the decoded "bundle.json") names this updater's app,
// its runtime and `version`, each as a member that equals them exactly.
// Anything else (no JSON object, a missing member, a runtime given as text)
// is the manifest of another bundle.
bool manifestIsForThisApp(const pybind11::object& self, const pybind11::object& manifest,
                          const pybind11::object& version);

}  // namespace corvane::updater::bindings
