#include "bundle_verification.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "core/bundle_integrity.h"
#include "core/version_folder_layout.h"
#include "file_system_paths.h"
#include "manifest_rule.h"
#include "module_globals.h"
#include "signature_rule.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// Length of a SHA-256 digest in hexadecimal.
constexpr std::size_t kDigestLength = 64;

// A read-only, contiguous view of a bytes-like object's memory, held for as
// long as the view lives. Must be destroyed with the GIL held.
class BytesView {
  public:
    explicit BytesView(py::handle object) {
        // Raises TypeError "a bytes-like object is required, not '...'", as
        // io.BytesIO does for the same argument.
        if (PyObject_GetBuffer(object.ptr(), &buffer_, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
    }
    ~BytesView() { PyBuffer_Release(&buffer_); }
    BytesView(const BytesView&) = delete;
    BytesView& operator=(const BytesView&) = delete;

    std::span<const std::byte> bytes() const {
        return {static_cast<const std::byte*>(buffer_.buf), static_cast<std::size_t>(buffer_.len)};
    }

  private:
    Py_buffer buffer_{};  // the exported buffer, released by the destructor
};

py::object readJsonText(const py::object& path) {
    py::object text = path.attr("read_text")(py::arg("encoding") = "utf-8");
    return py::module_::import("json").attr("loads")(text);
}

// The failures of a damaged, altered, foreign or unsigned folder.
bool isRejectedFolderFailure(py::error_already_set& error) {
    return isSignatureRefusal(error) || error.matches(PyExc_OSError) ||
           error.matches(PyExc_ValueError) || error.matches(PyExc_KeyError) ||
           error.matches(PyExc_TypeError) ||
           error.matches(moduleGlobal("zipfile").attr("BadZipFile"));
}

// Whether the archive copy in the folder has `expectedDigest` and matches the
// folder's files. Runs without the GIL: it is the costly part of every start.
bool archiveMatchesFolder(const std::filesystem::path& folder,
                          const std::filesystem::path& archivePath,
                          const std::string& expectedDigest,
                          const std::set<std::string>& markerNames) {
    py::gil_scoped_release release;
    try {
        // The archive is hashed while its members are compared and the
        // folder is listed while it is read; only a matching digest lets the
        // comparison count.
        return folderMatchesSignedArchive(folder, archivePath, expectedDigest, markerNames);
    } catch (const std::filesystem::filesystem_error&) {
        // An unreadable archive copy or folder: the folder cannot be proven.
        return false;
    } catch (const ArchiveError&) {
        // The digest and signature already matched, so this archive is one
        // the maker signed but that cannot be read (damaged, encrypted or
        // compressed in a way we do not read). Using it would only fail
        // later, during the app's start; rejecting it keeps the app starting.
        return false;
    }
}

bool manifestMatches(const py::object& self, const py::object& folder) {
    return manifestIsForThisApp(self, readJsonText(folder / py::str(kManifestName)),
                                folder.attr("name"));
}

bool verifyOrRaise(const py::object& self, const py::object& folder) {
    py::object marker = readJsonText(folder / py::str(kVerifiedMarker));
    py::object digest = marker[py::str("sha256")];
    py::object signature = marker[py::str("signature")];
    if (!py::isinstance<py::str>(digest) || py::len(digest) != kDigestLength) return false;
    // The signature is checked before the archive is read: a folder with a
    // wrong signature costs no archive read.
    requireSignedDigest(self, signature, digest);

    if (!archiveMatchesFolder(nativePath(folder), nativePath(folder / py::str(kBundleCopyMarker)),
                              static_cast<std::string>(py::str(digest)), currentMarkerNames())) {
        return false;
    }
    return manifestMatches(self, folder);
}

}  // namespace

bool verifyVersionFolder(py::object self, py::object folder) {
    try {
        return verifyOrRaise(self, folder);
    } catch (py::error_already_set& error) {
        if (isRejectedFolderFailure(error)) return false;
        throw;
    }
}

bool folderIsIntact(py::object folder, py::object archive) {
    const std::filesystem::path folderPath = nativePath(folder);
    const std::set<std::string> markerNames = currentMarkerNames();
    const BytesView archiveBytes(archive);
    py::gil_scoped_release release;
    return folderMatchesArchive(folderPath, archiveBytes.bytes(), markerNames);
}

}  // namespace corvane::updater::bindings
