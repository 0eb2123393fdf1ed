#define PY_SSIZE_T_CLEAN
#include "interpreter_config.h"

#include <Python.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "kest_bridge_module.h"

namespace corvane::embed {
namespace {

// Python's own end of a command line that asked for help, the version, or
// had an option Python does not know: it has printed what it had to say.
std::optional<int> exitStatusOf(PyStatus status) {
    if (PyStatus_IsExit(status)) return status.exitcode;
    return std::nullopt;
}

void check(PyStatus status, const char* what) {
    if (PyStatus_Exception(status)) {
        std::string message = std::string("Python ") + what + " failed";
        if (status.err_msg != nullptr) message += std::string(": ") + status.err_msg;
        throw std::runtime_error(message);
    }
}

void registerBuiltInModules() {
    if (PyImport_AppendInittab("kest_bridge", &createKestBridgeModule) < 0) {
        throw std::runtime_error("Cannot register the kest_bridge module");
    }
}

// Puts the app's folder and our own modules first on the module path; the
// interpreter's main then puts the script's folder (or the working folder
// for -c and -m) before them, as python3 does.
void putAppFoldersFirst(const PackageLayout& layout) {
    PyObject* path = PySys_GetObject("path");
    if (path == nullptr || !PyList_Check(path)) throw std::runtime_error("sys.path is not a list");
    const std::filesystem::path folders[] = {layout.pythonModules(), layout.appDirectory()};
    for (const auto& folder : folders) {
        PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
        const int inserted = entry != nullptr ? PyList_Insert(path, 0, entry) : -1;
        Py_XDECREF(entry);
        if (inserted != 0) {
            PyErr_Clear();
            throw std::runtime_error("cannot extend sys.path");
        }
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
    registerBuiltInModules();
}

std::optional<int> initializeAsCommandLine(const PackageLayout& layout, int argc, char** argv) {
    PyPreConfig preconfig;
    PyPreConfig_InitPythonConfig(&preconfig);
    PyStatus status = Py_PreInitializeFromBytesArgs(&preconfig, argc, argv);
    if (const auto exit = exitStatusOf(status)) return exit;
    check(status, "pre-initialisation");
    registerBuiltInModules();

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    try {
        const std::string executable = layout.executable.string();
        check(PyConfig_SetBytesString(&config, &config.executable, executable.c_str()),
              "configuration");
        check(PyConfig_SetBytesString(&config, &config.base_executable, executable.c_str()),
              "configuration");
        check(PyConfig_SetBytesString(&config, &config.home, CORVANE_PYTHON_PREFIX),
              "configuration");
        check(PyConfig_SetBytesArgv(&config, argc, argv), "configuration");
        status = Py_InitializeFromConfig(&config);
    } catch (...) {
        PyConfig_Clear(&config);
        throw;
    }
    PyConfig_Clear(&config);
    if (const auto exit = exitStatusOf(status)) return exit;
    check(status, "initialisation");
    putAppFoldersFirst(layout);
    return std::nullopt;
}

void configureIsolatedInterpreter(PyConfig& config, const PackageLayout& layout) {
    const std::string executable = layout.executable.string();
    check(PyConfig_SetBytesString(&config, &config.program_name, executable.c_str()),
          "configuration");
    check(PyConfig_SetBytesString(&config, &config.executable, executable.c_str()),
          "configuration");
    check(PyConfig_SetBytesString(&config, &config.base_executable, executable.c_str()),
          "configuration");
    // Debian's prefix: the standard library is not beside our executable,
    // and naming home spares the interpreter a search for it. The module
    // path is left for the interpreter to work out, as python3's is: given
    // one, it works out no standard library folder, and `sys._stdlib_dir`
    // and the frozen modules' `__file__` (`os.__file__`) would be missing.
    // useModulePath puts ours in place once it runs.
    check(PyConfig_SetBytesString(&config, &config.home, CORVANE_PYTHON_PREFIX), "configuration");
    // Our module path is complete; site would only add folders we did not ask for.
    config.site_import = 0;
}

void useModulePath(const std::vector<std::filesystem::path>& modulePath) {
    PyObject* entries = PyList_New(0);
    if (entries == nullptr) throw std::runtime_error("cannot make the module path");
    for (const auto& folder : modulePath) {
        PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
        const int appended = entry != nullptr ? PyList_Append(entries, entry) : -1;
        Py_XDECREF(entry);
        if (appended != 0) {
            Py_DECREF(entries);
            PyErr_Clear();
            throw std::runtime_error("cannot make the module path");
        }
    }
    const int set = PySys_SetObject("path", entries);
    Py_DECREF(entries);
    if (set != 0) {
        PyErr_Clear();
        throw std::runtime_error("cannot set sys.path");
    }
}

}  // namespace corvane::embed
