/*
 * Compares three members of a decoded manifest with the updater's own attributes and the version
 * asked for; the first mismatch ends the check.
 */
#include "manifest_rule.h"

#include <string_view>

#include "core/version_folder_layout.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

bool manifestIsForThisApp(const py::object& self, const py::object& manifest,
                          const py::object& version) {
    if (!py::isinstance<py::dict>(manifest)) return false;
    const py::dict members = manifest;
    const auto memberEquals = [&members](std::string_view name, const py::object& expected) {
        const py::str key(name);
        // The lookup runs only after contains, since a missing key would raise KeyError instead of
        // giving false.
        return members.contains(key) && py::object(members[key]).equal(expected);
    };
    return memberEquals(kManifestAppMember, self.attr("app_slug")) &&
           memberEquals(kManifestRuntimeMember, self.attr("runtime")) &&
           memberEquals(kManifestVersionMember, version);
}

}  // namespace corvane::updater::bindings
