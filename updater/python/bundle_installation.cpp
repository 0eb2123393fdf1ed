#include "bundle_installation.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "closing_scope.h"
#include "core/bundle_integrity.h"
#include "core/durable_tree.h"
#include "core/version_folder_name.h"
#include "core_errors.h"
#include "differential_download.h"
#include "download_limits.h"
#include "file_system_paths.h"
#include "https_address.h"
#include "install_messages.h"
#include "install_turn.h"
#include "manifest_rule.h"
#include "module_globals.h"
#include "service_connection.h"
#include "signature_rule.h"
#include "update_error.h"
#include "version_folder_markers.h"
#include "work_area.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

namespace messages = install_messages;

constexpr const char* kDownloadedArchiveName = "bundle.zip";
constexpr const char* kExtractionFolderName = "unpacked";
// Where a copy that the install replaces waits for the work area's removal.
constexpr const char* kReplacedFolderName = "replaced";

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

[[noreturn]] void raisePython(const py::object& exception) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

// The offer: what the last check said, or a new check when it named no bundle.
py::object currentOffer(const py::object& self) {
    py::object info = self.attr("_last_info");
    if (!py::bool_(info.attr("bundle_url"))) info = self.attr("check")();
    for (const char* field : {"bundle_url", "sha256", "signature", "latest_version"}) {
        if (!py::bool_(info.attr(field))) throwUpdateError(messages::kNotYetAvailable);
    }
    return info;
}

// The version becomes a folder name directly below updates_dir. The
// manifest check later demands that the signed bundle carries the same
// name, but a name that could leave updates_dir (or that the file system
// reads as something else) is refused before anything is downloaded.
void refuseUnsafeVersionName(const py::object& version) {
    if (!py::isinstance<py::str>(version)) return;
    if (!isVersionFolderName(std::string(py::str(version)))) {
        throwUpdateError(messages::kUnsafeBundle);
    }
}

void requireHttpsAddress(const py::object& bundleUrl) {
    bool https = false;
    try {
        https = isHttpsAddress(bundleUrl);
    } catch (py::error_already_set& error) {
        // An address that does not even parse (a broken IPv6 host).
        if (!error.matches(PyExc_ValueError)) throw;
        throwUpdateErrorFrom(error, messages::kInsecureAddress);
    }
    if (!https) throwUpdateError(messages::kInsecureAddress);
}

// The announced size in bytes, 0 when none was announced.
std::int64_t announcedSize(const py::object& size) {
    if (size.is_none()) return 0;
    py::object bytes;
    try {
        // Accepts an integer text; truncates a fraction.
        bytes = builtin("int")(size);
    } catch (py::error_already_set& error) {
        // OverflowError: an infinite size, which JSON can spell as 1e999.
        if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_TypeError) &&
            !error.matches(PyExc_OverflowError)) {
            throw;
        }
        throwUpdateErrorFrom(error, messages::kInvalidSize);
    }
    if (bytes < py::int_(0) || bytes > py::int_(kLargestBundleBytes))
        throwUpdateError(messages::kInvalidSize);
    return bytes.cast<std::int64_t>();
}

py::object openBundleAnswer(const py::object& self, const py::object& bundleUrl) {
    py::object request = self.attr("_request")(bundleUrl);
    try {
        return openServiceRequest(self, request);
    } catch (py::error_already_set& error) {
        // An address http.client cannot use (a port that is no number,
        // control characters): no connection problem the user could fix.
        if (!error.matches(py::module_::import("http.client").attr("InvalidURL"))) throw;
        throwUpdateErrorFrom(error, messages::kInsecureAddress);
    }
}

// A connection that ends cleanly before the announced length does not fail
// a sized read; it only comes up short. That is a broken download, not a
// different file, so it is reported as the network failure it is.
void refuseShortAnswer(const py::object& answer, std::int64_t received) {
    py::object missing = py::getattr(answer, "length", py::none());
    if (!py::isinstance<py::int_>(missing) || !(missing > py::int_(0))) return;
    py::object announced = py::int_(received) + missing;
    raisePython(py::module_::import("urllib.error")
                    .attr("ContentTooShortError")(
                        py::str("retrieval incomplete: got only {} out of {} bytes")
                            .format(received, announced),
                        py::none()));
}

// Streams the bundle into `zipPath`, never holding more than one chunk, and
// refuses the chunk that would take the total above `cap`.
void downloadArchive(const py::object& self, const py::object& bundleUrl, const py::object& zipPath,
                     std::int64_t expectedSize, std::int64_t cap,
                     const py::object& progressCallback) {
    ClosingScope answer(openBundleAnswer(self, bundleUrl));
    ClosingScope file(builtin("open")(zipPath, "wb"));
    py::object read = answer.get().attr("read");
    py::object write = file.get().attr("write");
    py::object reportedTotal =
        expectedSize != 0 ? py::object(py::int_(expectedSize)) : py::object(py::none());
    const bool reporting = py::bool_(progressCallback);
    const py::int_ chunkBytes(kDownloadChunkBytes);
    std::int64_t total = 0;
    for (;;) {
        py::object chunk = read(chunkBytes);
        const auto length = static_cast<std::int64_t>(py::len(chunk));
        if (length == 0) break;
        total += length;
        if (total > cap) throwUpdateError(messages::kTooLarge);
        write(chunk);
        if (reporting) progressCallback(total, reportedTotal);
    }
    refuseShortAnswer(answer.get(), total);
    file.close();
    answer.close();
}

// Lowercase hex SHA-256 of the downloaded file as it lies on disk, read back
// in chunks. Runs natively without the GIL, so the app's UI keeps running
// meanwhile.
std::string archiveDigest(const py::object& zipPath) {
    const std::filesystem::path path = nativePath(zipPath);
    try {
        py::gil_scoped_release release;
        return sha256HexOfFile(path);
    } catch (const std::filesystem::filesystem_error& failure) {
        raisePython(pythonFileSystemError(failure));
    }
}

void requireOfferedDigest(const std::string& digest, const py::object& offered) {
    // The offer may spell the digest in upper case.
    if (!py::isinstance<py::str>(offered) || !py::str(digest).equal(offered.attr("lower")())) {
        throwUpdateError(messages::kDigestMismatch);
    }
}

void requireSignature(const py::object& self, const py::object& signature,
                      const std::string& digest) {
    try {
        requireSignedDigest(self, signature, py::str(digest));
    } catch (py::error_already_set& error) {
        if (!isSignatureRefusal(error)) throw;
        throwUpdateErrorFrom(error, messages::kInvalidSignature);
    }
}

// Whether `error` says that the disk cannot take what is written to it: a
// full disk or quota, a file-size limit, a read-only or failing disk.
bool isStorageFailure(py::error_already_set& error) {
    if (!error.matches(PyExc_OSError)) return false;
    py::object code = error.value().attr("errno");
    for (int storageCode : {ENOSPC, EDQUOT, EFBIG, EROFS, EIO}) {
        if (code.equal(py::int_(storageCode))) return true;
    }
    return false;
}

void extractArchive(const py::object& self, const py::object& zipPath, const py::object& unpacked) {
    try {
        ClosingScope archive(moduleGlobal("zipfile").attr("ZipFile")(zipPath));
        self.attr("_safe_extract")(archive.get(), unpacked);
        archive.close();
    } catch (py::error_already_set& error) {
        if (error.matches(moduleGlobal("UpdateError"))) throw;
        // A disk that cannot take the files is no damage of the bundle; it
        // fails the install like any other disk failure.
        if (isStorageFailure(error)) throw;
        if (!error.matches(PyExc_OSError) &&
            !error.matches(moduleGlobal("zipfile").attr("BadZipFile")))
            throw;
        throwUpdateErrorFrom(error, messages::kDamagedBundle);
    }
}

py::object readManifest(const py::object& unpacked) {
    py::object manifest;
    try {
        py::object text =
            (unpacked / py::str(kManifestName)).attr("read_text")(py::arg("encoding") = "utf-8");
        manifest = moduleGlobal("json").attr("loads")(text);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError) && !error.matches(PyExc_ValueError)) throw;
        throwUpdateErrorFrom(error, messages::kInvalidContent);
    }
    // The manifest's members are read below; valid JSON that is no object
    // has none, which makes it as unusable as JSON that does not parse.
    if (!py::isinstance<py::dict>(manifest)) throwUpdateError(messages::kInvalidContent);
    return manifest;
}

void requireManifestForThisApp(const py::object& self, const py::object& manifest,
                               const py::object& version) {
    if (!manifestIsForThisApp(self, manifest, version)) throwUpdateError(messages::kNotForThisApp);
}

// Runs `flush` (native, without the GIL); its failure is raised as the
// OSError Python would raise for it.
template <typename Flush>
void flushToDisk(Flush&& flush) {
    try {
        py::gil_scoped_release release;
        flush();
    } catch (const std::filesystem::filesystem_error& failure) {
        raisePython(pythonFileSystemError(failure));
    }
}

// The copy of the signed archive that every later start compares the
// folder with. It goes to the disk at once, while the rest is prepared.
void copyArchiveIntoTree(const py::object& zipPath, const py::object& unpacked) {
    py::object copy = unpacked / py::str(kBundleCopyMarker);
    moduleGlobal("shutil").attr("copyfile")(zipPath, copy);
    ClosingScope file(builtin("open")(copy, "rb"));
    const int descriptor = file.get().attr("fileno")().cast<int>();
    const std::filesystem::path path = nativePath(copy);
    flushToDisk([descriptor, &path] { startWriteBack(descriptor, path); });
    file.close();
}

// The marker that vouches for the folder, written once everything it
// vouches for is on the disk. Its fsync commits the file system's journal,
// and with it the whole tree (core/durable_tree.h); another program's
// unwritten data is not waited for.
void sealTree(const py::object& unpacked, const std::string& digest, const py::object& signature) {
    const std::filesystem::path tree = nativePath(unpacked);
    flushToDisk([&tree] { waitForTreeData(tree); });
    py::dict marker;
    marker["sha256"] = py::str(digest);
    marker["signature"] = signature;
    py::object markerPath = unpacked / py::str(kVerifiedMarker);
    markerPath.attr("write_text")(moduleGlobal("json").attr("dumps")(marker),
                                  py::arg("encoding") = "utf-8");
    const std::filesystem::path sealed = nativePath(markerPath);
    flushToDisk([&sealed] { flushFile(sealed); });
}

// Clears the way for the new folder. Something that is not a real folder
// (a file, a symbolic link) under the version's name is removed as it is.
void removeStaleVersion(const py::object& versionFolder) {
    if (py::bool_(versionFolder.attr("is_symlink")()) ||
        !py::bool_(versionFolder.attr("is_dir")())) {
        versionFolder.attr("unlink")();
        return;
    }
    moduleGlobal("shutil").attr("rmtree")(versionFolder);
}

bool isRealFolder(const py::object& path) {
    return py::bool_(path.attr("is_dir")()) && !py::bool_(path.attr("is_symlink")());
}

py::object moveIntoPlace(const py::object& self, const py::object& workArea,
                         const py::object& unpacked, const py::object& version) {
    py::object updatesDir = self.attr("updates_dir");
    updatesDir.attr("mkdir")(py::arg("parents") = true, py::arg("exist_ok") = true);
    py::object versionFolder = updatesDir / version;
    if (py::bool_(moduleGlobal("os").attr("path").attr("lexists")(versionFolder))) {
        const bool realFolder = isRealFolder(versionFolder);
        if (realFolder && holdsStartMarker(versionFolder)) {
            // A start of this copy failed or never confirmed, so the next
            // start would not run it: reporting it as installed would
            // promise a version the app never runs. The fresh copy takes
            // its place, which gives the version one more start; one that
            // fails again is rolled back again. The old copy goes into the
            // work area in one rename and is removed with it: at any
            // moment the version's folder is the old copy, absent, or the
            // whole new one.
            versionFolder.attr("replace")(workArea / py::str(kReplacedFolderName));
        } else if (realFolder && py::bool_(self.attr("_verified")(versionFolder))) {
            // The same version, already installed and intact: left as it is.
            return version;
        } else {
            removeStaleVersion(versionFolder);
        }
    }
    // Both lie inside data_dir: one rename, never a half-copied folder. The
    // tree is on the disk before the rename commits it (sealTree), and the
    // rename is before the install reports success: a power cut at any
    // point leaves the old state or the whole new folder.
    const std::filesystem::path updatesFolder = nativePath(updatesDir);
    const std::filesystem::path dataFolder = nativePath(updatesDir.attr("parent"));
    unpacked.attr("replace")(versionFolder);
    flushToDisk([&updatesFolder, &dataFolder] {
        flushDirectory(updatesFolder);
        // The name of updates_dir, which the install may have just made.
        flushDirectory(dataFolder);
    });
    self.attr("_trim_versions")();
    self.attr("last_error") = py::none();
    return version;
}

py::object installFromWorkArea(const py::object& self, const py::object& info,
                               const py::object& workArea, std::int64_t expectedSize,
                               const py::object& progressCallback) {
    py::object zipPath = workArea / py::str(kDownloadedArchiveName);
    const std::int64_t cap = downloadCap(expectedSize);
    const std::optional<std::string> assembled =
        assembleFromLocalArchives(self, info, zipPath, expectedSize, cap, progressCallback);
    if (!assembled)
        downloadArchive(self, info.attr("bundle_url"), zipPath, expectedSize, cap,
                        progressCallback);

    // The assembled archive's digest was read back from the file already.
    const std::string digest = assembled ? *assembled : archiveDigest(zipPath);
    requireOfferedDigest(digest, info.attr("sha256"));
    requireSignature(self, info.attr("signature"), digest);

    py::object unpacked = workArea / py::str(kExtractionFolderName);
    unpacked.attr("mkdir")();
    extractArchive(self, zipPath, unpacked);

    py::object version = info.attr("latest_version");
    requireManifestForThisApp(self, readManifest(unpacked), version);
    copyArchiveIntoTree(zipPath, unpacked);
    sealTree(unpacked, digest, info.attr("signature"));
    return moveIntoPlace(self, workArea, unpacked, version);
}

}  // namespace

py::object downloadAndInstall(py::object self, py::object progressCallback) {
    const InstallTurn turn;

    py::object info = currentOffer(self);
    refuseUnsafeVersionName(info.attr("latest_version"));
    requireHttpsAddress(info.attr("bundle_url"));
    const std::int64_t expectedSize = announcedSize(info.attr("size"));

    try {
        py::object dataDir = self.attr("data_dir");
        dataDir.attr("mkdir")(py::arg("parents") = true, py::arg("exist_ok") = true);
        // Removed with everything in it (before a failure is reported)
        // however the install ends.
        const WorkArea workArea(dataDir);
        removeAbandonedWorkAreas(dataDir, workArea);
        return installFromWorkArea(self, info, workArea.path(), expectedSize, progressCallback);
    } catch (py::error_already_set& error) {
        if (error.matches(moduleGlobal("UpdateError")) || !isExchangeFailure(error)) throw;
        releaseFailedAnswer(error);
        self.attr("last_error") = self.attr("_error_text")(error.value());
        throwUpdateErrorFrom(error, messages::kCannotDownload);
    }
}

}  // namespace corvane::updater::bindings
