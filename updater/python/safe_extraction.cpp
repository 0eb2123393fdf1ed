#include "safe_extraction.h"

#include "closing_scope.h"
#include "install_messages.h"
#include "module_globals.h"
#include "update_error.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// The Unix file type bits of a member's external attributes (stored in the
// upper 16 bits), and the type of a symbolic link.
constexpr int kUnixFileTypeMask = 0170000;
constexpr int kUnixSymbolicLinkType = 0120000;
constexpr int kUnixModeShift = 16;

struct MemberPath {
    py::str name;     // the raw member name
    py::object path;  // the name read as a POSIX path
    py::tuple parts;  // its components
    bool isDirectoryEntry;
};

bool isSymbolicLink(const py::object& member) {
    py::object fileType = (py::object(member.attr("external_attr")) >> py::int_(kUnixModeShift)) &
                          py::int_(kUnixFileTypeMask);
    return fileType.equal(py::int_(kUnixSymbolicLinkType));
}

// The rules in the order they are tested; any one makes the member unsafe.
bool isUnsafe(const py::object& member, const MemberPath& memberPath,
              const py::object& markerNames) {
    if (py::bool_(memberPath.path.attr("is_absolute")())) return true;
    if (memberPath.parts.contains("..")) return true;
    if (memberPath.name.contains("\\")) return true;
    if (py::len(memberPath.name) == 0) return true;
    // "./" would stand for the target folder itself.
    if (memberPath.isDirectoryEntry && memberPath.path.equal(moduleGlobal("PurePosixPath")(".")))
        return true;
    if (py::len(memberPath.parts) > 0 && markerNames.contains(memberPath.parts[0])) return true;
    return isSymbolicLink(member);
}

void copyMember(const py::object& archive, const py::object& member,
                const py::object& destination) {
    ClosingScope source(archive.attr("open")(member));
    ClosingScope sink(py::module_::import("builtins").attr("open")(destination, "wb"));
    moduleGlobal("shutil").attr("copyfileobj")(source.get(), sink.get());
    sink.close();
    source.close();
}

}  // namespace

void safeExtract(py::object /*self*/, py::object archive, py::object target) {
    py::object purePosixPath = moduleGlobal("PurePosixPath");
    py::object markerNames = moduleGlobal("_MARKERS");
    for (py::handle memberHandle : archive.attr("infolist")()) {
        py::object member = py::reinterpret_borrow<py::object>(memberHandle);
        py::str name = member.attr("filename");
        py::object path = purePosixPath(name);
        const MemberPath memberPath{name, path, path.attr("parts"),
                                    py::bool_(name.attr("endswith")("/"))};
        if (isUnsafe(member, memberPath, markerNames))
            throwUpdateError(install_messages::unsafeBundle);

        py::object destination = target.attr("joinpath")(*memberPath.parts);
        if (memberPath.isDirectoryEntry) {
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
