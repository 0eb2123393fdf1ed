#include "safe_extraction.h"

#include <cstdint>
#include <set>
#include <string>

#include "closing_scope.h"
#include "core/archive_member_safety.h"
#include "core/durable_tree.h"
#include "file_system_paths.h"
#include "install_messages.h"
#include "module_globals.h"
#include "update_error.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// The stored Unix file type, from a member's external attributes; any
// Python integer, as a ZipInfo built by hand may carry one.
std::uint32_t storedFileType(const py::object& member) {
    py::object attributes = member.attr("external_attr");
    return ((attributes >> py::int_(kUnixModeShift)) & py::int_(kUnixFileTypeMask))
        .cast<std::uint32_t>();
}

void copyMember(const py::object& archive, const py::object& member,
                const py::object& destination) {
    ClosingScope source(archive.attr("open")(member));
    ClosingScope sink(py::module_::import("builtins").attr("open")(destination, "wb"));
    moduleGlobal("shutil").attr("copyfileobj")(source.get(), sink.get());
    // The file goes to the disk while the next members are unpacked; the
    // install waits for it before it commits the folder.
    sink.get().attr("flush")();
    startWriteBack(sink.get().attr("fileno")().cast<int>(), nativePath(destination));
    sink.close();
    source.close();
}

}  // namespace

void safeExtract(py::object /*self*/, py::object archive, py::object target) {
    const std::set<std::string> markerNames = currentMarkerNames();
    for (py::handle memberHandle : archive.attr("infolist")()) {
        py::object member = py::reinterpret_borrow<py::object>(memberHandle);
        const std::string name = py::str(member.attr("filename")).cast<std::string>();
        const auto components = safeMemberComponents(name, storedFileType(member), markerNames);
        if (!components) throwUpdateError(install_messages::kUnsafeBundle);

        py::tuple parts(components->size());
        for (std::size_t index = 0; index < components->size(); ++index) {
            parts[index] = py::str((*components)[index]);
        }
        py::object destination = target.attr("joinpath")(*parts);
        if (name.ends_with('/')) {
            destination.attr("mkdir")(py::arg("parents") = true, py::arg("exist_ok") = true);
            continue;
        }
        // Permissions, owners and times stored in the archive are not applied.
        destination.attr("parent").attr("mkdir")(py::arg("parents") = true,
                                                 py::arg("exist_ok") = true);
        copyMember(archive, member, destination);
    }
}

}  // namespace corvane::updater::bindings
