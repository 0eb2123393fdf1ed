#include "platform_layout.h"

#include <array>
#include <string>

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// What platform.system() reports, lower-cased, and the platform it means.
struct OperatingSystemName {
    const char* reported;
    const char* platform;
};
constexpr std::array kOperatingSystemNames{
    OperatingSystemName{"darwin", "macos"},
    OperatingSystemName{"windows", "windows"},
    OperatingSystemName{"linux", "linux"},
};
// Every other operating system (the empty name included) gets this layout.
constexpr const char* kFallbackPlatform = "linux";

bool isMobile(const py::object& platform) {
    return platform.equal(py::str("android")) || platform.equal(py::str("ios"));
}

py::object environmentValue(const char* name) {
    return moduleGlobal("os").attr("environ").attr("get")(name);
}

py::object homeDirectory() { return moduleGlobal("Path").attr("home")(); }

}  // namespace

py::str detectPlatform(py::object /*self*/) {
    py::object requested =
        moduleGlobal("os").attr("environ").attr("get")("TAVO_PLATFORM", "").attr("lower")();
    if (isMobile(requested)) return requested;

    const std::string reported =
        py::str(moduleGlobal("_platform").attr("system")().attr("lower")());
    for (const OperatingSystemName& name : kOperatingSystemNames) {
        if (reported == name.reported) return py::str(name.platform);
    }
    return py::str(kFallbackPlatform);
}

py::object defaultDataDirectory(py::object self) {
    py::object appSlug = self.attr("app_slug");
    py::object platform = self.attr("platform");
    py::object storageData = environmentValue("TAVO_APP_STORAGE_DATA");

    if (isMobile(platform)) {
        // The startup shell's data directory is used only on the mobile
        // platforms, where the app may not write anywhere else.
        if (py::isinstance<py::str>(storageData) && py::bool_(storageData)) {
            return moduleGlobal("Path")(storageData);
        }
        return homeDirectory() / (py::str(".") + appSlug);
    }
    if (platform.equal(py::str("macos"))) {
        return homeDirectory() / py::str("Library") / py::str("Application Support") / appSlug;
    }
    if (platform.equal(py::str("windows"))) {
        py::object roaming = environmentValue("APPDATA");
        // Only an unset APPDATA falls back; a set but empty one is used as is.
        if (roaming.is_none())
            roaming = py::str(homeDirectory() / py::str("AppData") / py::str("Roaming"));
        return moduleGlobal("Path")(roaming) / appSlug;
    }
    return homeDirectory() / py::str(".local") / py::str("share") / appSlug;
}

py::object cachePath(py::object self) {
    return py::object(self.attr("data_dir")) / py::str("update_state.json");
}

}  // namespace corvane::updater::bindings
