/*
 * Assembles the Python class `Updater` at run time from native functions. bindUpdaterClass first
 * has `type` create a class with no methods, then assigns the constructor and the methods to it as
 * attributes, and finally puts the class on the module. Functions added through defineMethod get
 * the instance as their first argument, those added through defineStaticMethod only their own
 * arguments. The functions share state through the attributes that the constructor sets on the
 * instance.
 */
#include "updater_class.h"

#include <string>

#include "activation.h"
#include "bundle_installation.h"
#include "bundle_verification.h"
#include "module_globals.h"
#include "platform_layout.h"
#include "relaunch.h"
#include "safe_extraction.h"
#include "service_connection.h"
#include "update_check.h"
#include "updater_construction.h"
#include "version_trimming.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// Each docstring starts with the method's text signature ("name(...)\n--\n\n"),
// which the interpreter turns into __text_signature__ for inspect.signature.

template <typename Function, typename... Extra>
void defineMethod(py::object& updaterClass, const char* name, Function&& function,
                  const Extra&... extra) {
    // A built-in function object does not bind to an instance by itself; py::is_method makes
    // pybind11 wrap it so that `updater.check()` passes the instance first. It has to stand before
    // the extras: pybind11 adds the implicit `self` when it meets the first py::arg of a function
    // already marked as a method, and without that the names would not match the parameters.
    updaterClass.attr(name) = py::cpp_function(std::forward<Function>(function), py::name(name),
                                               py::is_method(updaterClass), extra...);
}

// Without py::is_method pybind11 adds no implicit `self`, so the py::arg extras must name all
// parameters of the function. The `staticmethod` wrapper gives the same callable through the class
// and through an instance.
template <typename Function, typename... Extra>
void defineStaticMethod(py::object& updaterClass, const char* name, Function&& function,
                        const Extra&... extra) {
    updaterClass.attr(name) = py::staticmethod(
        py::cpp_function(std::forward<Function>(function), py::name(name), extra...));
}

// Calls `type(name, bases, body)`, the run-time form of a class statement. The empty bases tuple
// makes `object` the only base, so instances get an ordinary `__dict__`.
py::object createUpdaterClass() {
    py::dict body;
    // Without this entry `type` would take `__module__` from the globals of whichever Python frame
    // is running, which during binding is the importing code.
    body["__module__"] = kModuleName;
    body["__qualname__"] = "Updater";
    // The leading text signature gives inspect.signature(Updater).
    body["__doc__"] =
        std::string(
            "Updater(app_slug, bundled_version, runtime, public_key_b64, platform=None, "
            "api_base='") +
        kDefaultApiBase +
        "', data_dir=None)\n--\n\n"
        "Installs, verifies and activates signed bundles of the app's Python program.";
    return py::module_::import("builtins").attr("type")("Updater", py::tuple(), body);
}

}  // namespace

void bindUpdaterClass(py::module_& module) {
    py::object updater = createUpdaterClass();

    // A function named exactly "__init__" would be taken for the constructor
    // of a C++-backed class; the qualified name avoids that, and the text
    // signature still names "__init__".
    updater.attr("__init__") = py::cpp_function(
        &initialiseUpdater, py::name("Updater.__init__"), py::is_method(updater),
        py::arg("app_slug"), py::arg("bundled_version"), py::arg("runtime"),
        py::arg("public_key_b64"), py::arg("platform") = py::none(),
        py::arg("api_base") = py::str(kDefaultApiBase), py::arg("data_dir") = py::none(),
        py::doc("__init__(self, app_slug, bundled_version, runtime, public_key_b64, platform=None, "
                "api_base='https://updates.corvane.dev', data_dir=None)\n--\n\n"));

    // In the order the class defines them.
    defineMethod(
        updater, "_platform", &detectPlatform,
        py::doc(
            "_platform(self)\n--\n\nThe platform name: android, ios, macos, windows or linux."));
    // The constructor calls `_platform` and this method through the instance when their arguments
    // are falsy, so an override in a subclass takes effect there too.
    defineMethod(updater, "_default_data_dir", &defaultDataDirectory,
                 py::doc("_default_data_dir(self)\n--\n\nThe default data directory for this app "
                         "and platform."));
    defineMethod(
        updater, "_verified", &verifyVersionFolder, py::arg("folder"),
        py::doc(
            "_verified(self, folder)\n--\n\nWhether a version folder is exactly a signed bundle of "
            "this app."));
    // py::arg decides which keywords a call accepts, while the signature in the docstring is only
    // what introspection reports. Renaming a parameter means changing both.
    defineStaticMethod(
        updater, "_intact", &folderIsIntact, py::arg("folder"), py::arg("archive"),
        py::doc("_intact(folder, archive)\n--\n\nWhether the folder's files are the archive's "
                "members, byte for byte."));
    defineMethod(updater, "activate", &activate,
                 py::doc("activate(self)\n--\n\nActivates the newest healthy installed version and "
                         "returns it."));
    defineMethod(updater, "mark_healthy", &markHealthy,
                 py::doc("mark_healthy(self)\n--\n\nConfirms that the current start went well."));
    defineMethod(
        updater, "_cache_path", &cachePath,
        py::doc(
            "_cache_path(self)\n--\n\nThe file that keeps the last answer of the update service."));
    // The None default lets `_request(url)` work; the native function then receives None for
    // `accept`, not a missing argument.
    defineMethod(
        updater, "_request", &buildServiceRequest, py::arg("url"), py::arg("accept") = py::none(),
        py::doc(
            "_request(self, url, accept=None)\n--\n\nA GET request to the update service with the "
            "updater's User-Agent."));
    defineStaticMethod(
        updater, "_error_text", &exchangeFailureText, py::arg("exc"),
        py::doc("_error_text(exc)\n--\n\nThe short text of a failed exchange, kept in "
                "last_error."));
    defineMethod(
        updater, "_info", &updateInfoFromAnswer, py::arg("body"),
        py::doc(
            "_info(self, body)\n--\n\nThe UpdateInfo record of one answer of the update service."));
    defineMethod(
        updater, "check", &checkForUpdate,
        py::doc("check(self)\n--\n\nAsks the update service for a newer bundle; falls back to the "
                "cached answer."));
    defineMethod(
        updater, "_safe_extract", &safeExtract, py::arg("archive"), py::arg("target"),
        py::doc("_safe_extract(self, archive, target)\n--\n\nExtracts a bundle archive, refusing "
                "unsafe members."));
    // `progress_cb` is optional in the same way, so the native function must expect None as well
    // as a callable.
    defineMethod(
        updater, "download_and_install", &downloadAndInstall, py::arg("progress_cb") = py::none(),
        py::doc("download_and_install(self, progress_cb=None)\n--\n\nDownloads, verifies and "
                "installs the offered bundle; returns its version."));
    // Order follows the number tuples, not the text: with folders 1.8.0, 1.9.3 and 1.10.0, the
    // tuple (1, 10, 0) is greatest, 1.9.3 comes second and 1.8.0 is deleted. A folder whose name
    // does not parse is left alone, and an OSError ends the trim quietly.
    defineMethod(
        updater, "_trim_versions", &trimVersions,
        py::doc("_trim_versions(self)\n--\n\nDeletes all but the two newest version folders."));
    defineMethod(
        updater, "restart", &restart,
        py::doc("restart(self)\n--\n\nStarts a new instance of the app; False where the app cannot "
                "restart itself."));

    // Comes last, so an exception in a definition above leaves the module without a half-filled
    // `Updater`.
    module.attr("Updater") = updater;
}

}  // namespace corvane::updater::bindings
