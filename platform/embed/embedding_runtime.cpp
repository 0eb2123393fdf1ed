#define PY_SSIZE_T_CLEAN
#include "embedding_runtime.h"

#include <Python.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "interpreter_config.h"
#include "interpreter_signals.h"
#include "package_layout.h"
#include "platform_log_streams.h"

namespace corvane::embed {
namespace {

// Shows what escaped the script on the interpreter's stderr. Unlike
// PyErr_Print this never ends the process on SystemExit: the host decides
// when the process ends.
void displayEscapedException() {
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

// What the program printed and has not yet flushed goes out before the
// process ends. A stream that is gone or closed has nothing to give.
void flushStandardStreams() {
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name);
        if (stream == nullptr || stream == Py_None) continue;
        PyObject* result = PyObject_CallMethod(stream, "flush", nullptr);
        if (result == nullptr) PyErr_Clear();
        Py_XDECREF(result);
    }
}

// Ends the script's run the way python3 ends on what escaped it, where the
// exit report does not. A SystemExit is the report's own (sys.exit reports
// before it raises, and the script reports one the program raised itself):
// the UI side ends the process. An Exception escapes only from the script's
// own set-up, before the report exists: it is shown and the UI side waits as
// for any program that never reports. A KeyboardInterrupt (SIGINT with the
// default handler) ends the process by SIGINT, and any other BaseException
// with status 1, once its traceback is out.
void endAsPythonWouldOnEscapedException(BridgeLibrary& library) {
    if (!PyErr_Occurred()) return;
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Clear();
        return;
    }
    const bool isError = PyErr_ExceptionMatches(PyExc_Exception);
    const bool interrupted = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt);
    displayEscapedException();
    if (isError) return;
    flushStandardStreams();
    if (interrupted) {
        // This thread takes SIGINT, so the process ends by it, as a shell
        // expects of a program stopped with Ctrl+C.
        std::signal(SIGINT, SIG_DFL);
        raise(SIGINT);
    }
    library.exitNow(1);
}

// Once the script has ended, Python's handlers never run again (only this
// thread runs them, and only while it runs Python): the signals they caught
// get back the actions they had before Python started (GLib's quit in the
// window, the default action without one), so that SIGTERM and SIGINT still
// end the app.
void restoreActionsOfPythonHandledSignals(const SignalActions& beforePython) {
    static constexpr const char* kPythonHandled =
        "[number for number in __import__('signal').valid_signals()"
        " if callable(__import__('signal').getsignal(number))]";
    PyObject* globals = PyDict_New();
    PyObject* numbers = nullptr;
    if (globals != nullptr &&
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) == 0) {
        numbers = PyRun_String(kPythonHandled, Py_eval_input, globals, globals);
    }
    if (numbers == nullptr) {
        PyErr_Print();
    } else {
        for (Py_ssize_t index = 0; index < PyList_GET_SIZE(numbers); ++index) {
            beforePython.restore(static_cast<int>(PyLong_AsLong(PyList_GET_ITEM(numbers, index))));
        }
    }
    Py_XDECREF(numbers);
    Py_XDECREF(globals);
}

void runScript(const PackageLayout& layout, const std::vector<std::filesystem::path>& path,
               const std::string& script, BridgeLibrary& library) {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    // As python3: SIGINT raises KeyboardInterrupt, SIGPIPE and SIGXFSZ are
    // ignored, so a write to a closed socket raises BrokenPipeError.
    config.install_signal_handlers = 1;
    try {
        configureIsolatedInterpreter(config, layout);
    } catch (...) {
        PyConfig_Clear(&config);
        throw;
    }
    const auto actionsBeforePython = SignalActions::current();
    PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        throw std::runtime_error(std::string("Python initialisation failed: ") +
                                 (status.err_msg != nullptr ? status.err_msg : "unknown reason"));
    }
    useModulePath(path);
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
    endAsPythonWouldOnEscapedException(library);
    restoreActionsOfPythonHandledSignals(actionsBeforePython);
    // The interpreter stays: threads the program started go on running, and
    // the process ends when the UI side decides. This thread lets go of
    // the GIL.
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
        takeSignalsOnThisThread();
        try {
            prepareInterpreter();
            runScript(layout, path, script, library);
        } catch (const std::exception& error) {
            // Nobody waits for this thread; the program never reports an
            // exit and the host's diagnostics are all that is left.
            std::fprintf(stderr, "Embedded Python did not start: %s\n", error.what());
        }
        keepTakingSignals();
    }).detach();
}

}  // namespace corvane::embed
