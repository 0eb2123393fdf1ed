/*
 * Lets the host's executable act as a Python command line: one function recognises such arguments,
 * the other initialises the interpreter, connects the shared bridge library to it and runs it to
 * its end.
 */
#define PY_SSIZE_T_CLEAN
#include "child_dispatch.h"

#include <Python.h>

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "bridge_library.h"
#include "interpreter_command_line.h"
#include "interpreter_config.h"
#include "package_layout.h"

using namespace corvane::embed;

extern "C" int embedpy_is_mp_invocation(int argc, char** argv) {
    if (argc < 1 || argv == nullptr) return 0;
    // The program's own name is left out: {"app", "-c", "x"} is judged as {"-c", "x"}.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return isInterpreterCommandLine(arguments) ? 1 : 0;
}

extern "C" int embedpy_main(int argc, char** argv) {
    try {
        const auto endedEarly =
            initializeAsCommandLine(PackageLayout::ofRunningExecutable(), argc, argv);
        // A value here is already the exit status, so nothing is left to run.
        if (endedEarly) return *endedEarly;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Python did not start: %s\n", error.what());
        return 1;
    }
    BridgeLibrary::shared().claimPythonStart();
    // Must follow initialisation, as the delivery thread takes the GIL for its batches from here
    // on.
    BridgeLibrary::shared().deliveryThread().useInterpreter();
    BridgeLibrary::shared().markPythonRunning();
    return Py_RunMain();
}
