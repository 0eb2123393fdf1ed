#define PY_SSIZE_T_CLEAN
#include "embedding_runtime.h"

#include <Python.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "interpreter_config.h"
#include "interpreter_signals.h"
#include "package_layout.h"
#include "platform/engine/startup_trace.h"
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

// Initialises the interpreter on the calling thread, which holds the GIL
// afterwards. Returns what every signal did before Python took its own.
SignalActions initialiseInterpreter(const PackageLayout& layout,
                                    const std::vector<std::filesystem::path>& path) {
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
    engine::markStartupStep(engine::StartupStep::interpreterReady);
    return actionsBeforePython;
}

// Runs the bootstrap script in the initialised interpreter, whose GIL the
// calling thread holds; lets go of it when the script has ended.
void runProgram(const std::string& script, BridgeLibrary& library,
                const SignalActions& actionsBeforePython) {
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

// The modules the bootstrap script imports before it runs the program, in
// its order; an interpreter started ahead imports them while it waits.
constexpr const char* kBootstrapImports[] = {"importlib.util", "os",     "sys",         "traceback",
                                             "types",          "ctypes", "ctypes.util", "certifi"};

// os.environ is read from the process environment when os is imported; an
// interpreter started ahead imported it before the UI side had set the
// program's entries, so it is read again, as the program would have found
// it. os.environb shares the same mapping.
void readEnvironmentAgain() {
    PyObject* os = PyImport_ImportModule("os");
    PyObject* environ = os != nullptr ? PyObject_GetAttrString(os, "environ") : nullptr;
    PyObject* data = environ != nullptr ? PyObject_GetAttrString(environ, "_data") : nullptr;
    Py_XDECREF(environ);
    Py_XDECREF(os);
    if (data == nullptr || !PyDict_Check(data)) {
        Py_XDECREF(data);
        throw std::runtime_error("os.environ cannot be read again");
    }
    PyDict_Clear(data);
    for (char** entry = ::environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) continue;
        PyObject* key = PyBytes_FromStringAndSize(*entry, equals - *entry);
        PyObject* value = PyBytes_FromString(equals + 1);
        // As Python reads it at start: the first of two equal names wins.
        const bool added =
            key != nullptr && value != nullptr && PyDict_SetDefault(data, key, value) != nullptr;
        Py_XDECREF(key);
        Py_XDECREF(value);
        if (!added) {
            Py_DECREF(data);
            throw std::runtime_error("os.environ cannot be read again");
        }
    }
    Py_DECREF(data);
}

// Makes `folder` the first entry of the module path, where the program's
// folder belongs.
void putProgramFolderFirst(const std::filesystem::path& folder) {
    PyObject* path = PySys_GetObject("path");
    PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
    const bool replaced = path != nullptr && PyList_Check(path) && PyList_GET_SIZE(path) > 0 &&
                          entry != nullptr && PyList_SetItem(path, 0, entry) == 0;
    if (!replaced) {
        Py_XDECREF(entry);
        PyErr_Clear();
        throw std::runtime_error("cannot put the program's folder on sys.path");
    }
}

// What startProgram hands an interpreter that was started ahead of it.
struct Program {
    std::filesystem::path folder;
    std::string script;
};

// An interpreter initialised on its own thread while the UI side still
// starts: it waits for the program, which startProgram hands it, and runs
// it on that thread. One per process.
class InterpreterAhead {
  public:
    explicit InterpreterAhead(BridgeLibrary& library) : library_(library) {}

    BridgeLibrary& library() const { return library_; }

    // The interpreter's thread, once it has prepared and reads the process
    // environment no more until it is handed its program.
    void markPrepared() {
        {
            std::lock_guard lock(mutex_);
            prepared_ = true;
        }
        handed_.notify_all();
    }

    // UI thread: returns once the interpreter has prepared, so that the
    // environment can change without a thread of ours reading it.
    void waitUntilPrepared() {
        std::unique_lock lock(mutex_);
        handed_.wait(lock, [this] { return prepared_; });
    }

    // UI thread: gives the waiting interpreter its program.
    void hand(Program program) {
        {
            std::lock_guard lock(mutex_);
            program_ = std::move(program);
        }
        handed_.notify_one();
    }

    // The interpreter's thread.
    Program waitForProgram() {
        std::unique_lock lock(mutex_);
        handed_.wait(lock, [this] { return program_.has_value(); });
        return std::move(*program_);
    }

  private:
    // The library the interpreter was started for.
    BridgeLibrary& library_;
    // Guards `prepared_` and `program_`.
    std::mutex mutex_;
    // Signalled when `prepared_` or `program_` is set.
    std::condition_variable handed_;
    // Whether the interpreter has prepared (or failed to).
    bool prepared_ = false;
    // The program, once startProgram has handed it over.
    std::optional<Program> program_;
};

// The process's interpreter started ahead, until startProgram takes it;
// UI thread (and the host's entry, before the loop runs) only.
std::shared_ptr<InterpreterAhead>& interpreterAhead() {
    static auto* waiting = new std::shared_ptr<InterpreterAhead>();
    return *waiting;
}

void runAhead(const PackageLayout& layout, std::shared_ptr<InterpreterAhead> ahead) {
    takeSignalsOnThisThread();
    const auto expectedFolder = std::filesystem::absolute(layout.appDirectory());
    std::optional<SignalActions> actionsBeforePython;
    PyThreadState* waiting = nullptr;
    std::string failure;
    try {
        prepareInterpreter();
        actionsBeforePython = initialiseInterpreter(layout, modulePath(layout, expectedFolder));
        for (const char* name : kBootstrapImports) {
            // One that fails fails again, the same way, when the script
            // imports it.
            PyObject* module = PyImport_ImportModule(name);
            if (module == nullptr) PyErr_Clear();
            Py_XDECREF(module);
        }
        waiting = PyEval_SaveThread();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    ahead->markPrepared();
    Program program = ahead->waitForProgram();
    try {
        if (!actionsBeforePython) throw std::runtime_error(failure);
        PyEval_RestoreThread(waiting);
        readEnvironmentAgain();
        if (program.folder != expectedFolder) putProgramFolderFirst(program.folder);
        runProgram(program.script, ahead->library(), *actionsBeforePython);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Embedded Python did not start: %s\n", error.what());
    }
    keepTakingSignals();
}

}  // namespace

void EmbeddingRuntime::startAhead(BridgeLibrary& library) {
    auto& ahead = interpreterAhead();
    if (ahead || library.pythonInitialized()) return;
    const auto layout = PackageLayout::ofRunningExecutable();
    ahead = std::make_shared<InterpreterAhead>(library);
    std::thread(runAhead, layout, ahead).detach();
}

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
    // Set here, on the UI thread, while no interpreter's thread reads the
    // environment: before it exists, or once an interpreter started ahead
    // has prepared and waits (it reads the environment again when handed
    // its program).
    auto ahead = std::exchange(interpreterAhead(), nullptr);
    if (ahead && &ahead->library() != &library_) ahead.reset();
    if (ahead) ahead->waitUntilPrepared();
    for (const auto& [key, value] : environment) setenv(key.c_str(), value.c_str(), 1);

    const auto layout = PackageLayout::ofRunningExecutable();
    const auto programFolder = std::filesystem::absolute(programPath).parent_path();
    engine::markStartupStep(engine::StartupStep::pythonStarting);
    if (ahead) {
        ahead->hand(Program{programFolder, script});
        return;
    }
    auto path = modulePath(layout, programFolder);
    std::thread([layout, path = std::move(path), script, &library = library_] {
        takeSignalsOnThisThread();
        try {
            prepareInterpreter();
            const auto actionsBeforePython = initialiseInterpreter(layout, path);
            runProgram(script, library, actionsBeforePython);
        } catch (const std::exception& error) {
            // Nobody waits for this thread; the program never reports an
            // exit and the host's diagnostics are all that is left.
            std::fprintf(stderr, "Embedded Python did not start: %s\n", error.what());
        }
        keepTakingSignals();
    }).detach();
}

}  // namespace corvane::embed
