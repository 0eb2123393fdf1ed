#define PY_SSIZE_T_CLEAN
#include "interpreter_config.h"

#include <Python.h>

#include <stdexcept>
#include <string>

#include "kest_bridge_module.h"

namespace corvane::embed {
namespace {

void check(PyStatus status, const char* what) {
    if (PyStatus_Exception(status)) {
        std::string message = std::string("Python ") + what + " failed";
        if (status.err_msg != nullptr) message += std::string(": ") + status.err_msg;
        throw std::runtime_error(message);
    }
}

}  // namespace

std::vector<std::filesystem::path> modulePath(const PackageLayout& layout,
                                              const std::filesystem::path& programFolder) {
    return {
        programFolder,
        layout.pythonModules(),
        CORVANE_PYTHON_STDLIB,
        CORVANE_PYTHON_EXTENSIONS,
        CORVANE_PYTHON_DIST_PACKAGES,
    };
}

void prepareInterpreter() {
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    // File names and the console are UTF-8 whatever locale the desktop
    // session (or a bare CI shell) has.
    preconfig.utf8_mode = 1;
    check(Py_PreInitialize(&preconfig), "pre-initialisation");
    if (PyImport_AppendInittab("kest_bridge", &createKestBridgeModule) < 0) {
        throw std::runtime_error("Cannot register the kest_bridge module");
    }
}

void configureIsolatedInterpreter(PyConfig& config, const PackageLayout& layout,
                                  const std::vector<std::filesystem::path>& modulePath) {
    const std::string executable = layout.executable.string();
    check(PyConfig_SetBytesString(&config, &config.program_name, executable.c_str()),
          "configuration");
    check(PyConfig_SetBytesString(&config, &config.executable, executable.c_str()),
          "configuration");
    check(PyConfig_SetBytesString(&config, &config.base_executable, executable.c_str()),
          "configuration");
    // Debian's prefix: the standard library is not beside our executable,
    // and naming home spares the interpreter a search for it.
    check(PyConfig_SetBytesString(&config, &config.home, CORVANE_PYTHON_PREFIX), "configuration");
    // The path below is complete; site would only add folders we did not ask for.
    config.site_import = 0;
    config.module_search_paths_set = 1;
    for (const auto& folder : modulePath) {
        const std::wstring wide = folder.wstring();
        check(PyWideStringList_Append(&config.module_search_paths, wide.c_str()), "configuration");
    }
}

}  // namespace corvane::embed
