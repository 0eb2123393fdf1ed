#define PY_SSIZE_T_CLEAN
#include "multiprocessing_child.h"

#include <Python.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_library.h"
#include "interpreter_config.h"
#include "multiprocessing_command_line.h"
#include "package_layout.h"

using namespace corvane::embed;

extern "C" int embedpy_is_mp_invocation(int argc, char** argv) {
    if (argc < 1 || argv == nullptr) return 0;
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return isMultiprocessingChildCommandLine(arguments) ? 1 : 0;
}

extern "C" int embedpy_main(int argc, char** argv) {
    try {
        const auto layout = PackageLayout::ofRunningExecutable();
        prepareInterpreter();
        PyConfig config;
        PyConfig_InitIsolatedConfig(&config);
        // A child reads its command line like the interpreter's own main does.
        config.parse_argv = 1;
        try {
            configureIsolatedInterpreter(config, layout, modulePath(layout, layout.appDirectory()));
            PyStatus status = PyConfig_SetBytesArgv(&config, argc, argv);
            if (PyStatus_Exception(status))
                throw std::runtime_error("cannot read the command line");
            status = Py_InitializeFromConfig(&config);
            if (PyStatus_Exception(status)) {
                throw std::runtime_error(status.err_msg != nullptr ? status.err_msg
                                                                   : "initialisation failed");
            }
        } catch (...) {
            PyConfig_Clear(&config);
            throw;
        }
        PyConfig_Clear(&config);
        BridgeLibrary::shared().claimPythonStart();
        BridgeLibrary::shared().deliveryThread().useInterpreter();
        BridgeLibrary::shared().markPythonRunning();
        return Py_RunMain();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Python child did not start: %s\n", error.what());
        return 1;
    }
}
