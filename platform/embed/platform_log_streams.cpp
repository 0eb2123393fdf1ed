/*
 * Compiles a small Python script and runs it in the current interpreter, where it rebinds
 * sys.stdout and sys.stderr to objects that write straight to file descriptors 1 and 2.
 */
#define PY_SSIZE_T_CLEAN
#include "platform_log_streams.h"

#include <Python.h>

namespace corvane::embed {
namespace {

// os.write may take fewer bytes than offered, so write loops over the rest. For "ab" it puts out
// three bytes, line end included, and returns 2, the length of the caller's text.
constexpr const char* kSource = R"python(
import os
import sys


class PlatformLogWriter:
    encoding = "utf-8"
    errors = "backslashreplace"

    def __init__(self, fd, name):
        self._fd = fd
        self.name = name

    def write(self, text):
        if not isinstance(text, str):
            raise TypeError("write() argument must be str, not %s" % type(text).__name__)
        data = (text + "\n").encode(self.encoding, self.errors)
        while data:
            data = data[os.write(self._fd, data):]
        return len(text)

    def flush(self):
        pass

    def isatty(self):
        return False

    def fileno(self):
        return self._fd

    def writable(self):
        return True

    def readable(self):
        return False


sys.stdout = PlatformLogWriter(1, "<stdout>")
sys.stderr = PlatformLogWriter(2, "<stderr>")
)python";

}  // namespace

void installPlatformLogStreams() {
    PyObject* code = Py_CompileString(kSource, "<platform log>", Py_file_input);
    // A dictionary of its own keeps the script's names out of __main__; the writers' methods hold
    // on to it once the reference here is dropped.
    PyObject* namespaceDict = PyDict_New();
    PyObject* result = nullptr;
    if (code != nullptr && namespaceDict != nullptr &&
        PyDict_SetItemString(namespaceDict, "__builtins__", PyEval_GetBuiltins()) == 0) {
        result = PyEval_EvalCode(code, namespaceDict, namespaceDict);
    }
    if (result == nullptr) PyErr_Print();
    Py_XDECREF(result);
    Py_XDECREF(namespaceDict);
    Py_XDECREF(code);
}

}  // namespace corvane::embed
