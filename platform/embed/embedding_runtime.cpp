#define PY_SSIZE_T_CLEAN
#include "embedding_runtime.h"

#include <Python.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "interpreter_config.h"
#include "package_layout.h"
#include "platform_log_streams.h"

namespace corvane::embed {
namespace {

// Shows what escaped the script on the interpreter's stderr. Unlike
// PyErr_Print this never ends the process on SystemExit: the host decides
// when the process ends.
void reportEscapedException() {
    if (!PyErr_Occurred()) return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyErr_Display(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

void runScript(const PackageLayout& layout, const std::vector<std::filesystem::path>& path,
               const std::string& script, BridgeLibrary& library) {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    // The host owns the process's signals; Python must not take SIGINT.
    config.install_signal_handlers = 0;
    try {
        configureIsolatedInterpreter(config, layout, path);
    } catch (...) {
        PyConfig_Clear(&config);
        throw;
    }
    PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        throw std::runtime_error(std::string("Python initialisation failed: ") +
                                 (status.err_msg != nullptr ? status.err_msg : "unknown reason"));
    }
    library.deliveryThread().useInterpreter();
    library.markPythonRunning();
    installPlatformLogStreams();

    PyObject* code = Py_CompileString(script.c_str(), "<bootstrap>", Py_file_input);
    if (code != nullptr) {
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyObject* result = PyEval_EvalCode(code, globals, globals);
        Py_DECREF(code);
        Py_XDECREF(result);
    }
    reportEscapedException();
    // The interpreter stays: threads the program started go on running, and
    // the process ends when the UI side decides. This thread lets go of
    // the GIL and ends.
    PyEval_SaveThread();
}

}  // namespace

EmbeddingRuntime::EmbeddingRuntime(BridgeLibrary& library) : library_(library) {}

engine::Future<std::string> EmbeddingRuntime::appDirectory() const {
    engine::Completer<std::string> completer;
    try {
        const auto folder = PackageLayout::ofRunningExecutable().appDirectory();
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            throw std::runtime_error("App directory " + folder.string() + " is missing");
        }
        completer.complete(folder.string());
    } catch (...) {
        completer.completeError(std::current_exception());
    }
    return completer.future();
}

void EmbeddingRuntime::startProgram(const std::string& programPath,
                                    const EnvironmentEntries& environment,
                                    const std::string& script) {
    if (!library_.claimPythonStart())
        throw std::logic_error("A Python interpreter was already started in this process");
    // Set here, on the UI thread and before the interpreter's thread exists,
    // so that no thread reads the environment while it changes.
    for (const auto& [key, value] : environment) setenv(key.c_str(), value.c_str(), 1);

    const auto layout = PackageLayout::ofRunningExecutable();
    const auto programFolder = std::filesystem::absolute(programPath).parent_path();
    auto path = modulePath(layout, programFolder);
    std::thread([layout, path = std::move(path), script, &library = library_] {
        try {
            prepareInterpreter();
            runScript(layout, path, script, library);
        } catch (const std::exception& error) {
            // Nobody waits for this thread; the program never reports an
            // exit and the host's diagnostics are all that is left.
            std::fprintf(stderr, "Embedded Python did not start: %s\n", error.what());
        }
    }).detach();
}

}  // namespace corvane::embed
