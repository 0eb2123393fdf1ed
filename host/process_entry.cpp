#include "process_entry.h"

#include <dlfcn.h>

#include <cstdlib>

namespace corvane::host {
namespace {

using IsMultiprocessingInvocation = int(int argc, char** argv);
using EmbeddedPythonMain = int(int argc, char** argv);

// The process's own image as the loader returns it; opened once, never
// closed.
void* processHandle() {
    static void* handle = dlopen(nullptr, RTLD_NOW);
    return handle;
}

}  // namespace

int runProcessEntry(int argc, char** argv, const RunApplication& runApplication) {
    return runProcessEntry(
        argc, argv,
        [](const char* name) -> void* {
            void* handle = processHandle();
            return handle != nullptr ? dlsym(handle, name) : nullptr;
        },
        runApplication);
}

int runProcessEntry(int argc, char** argv, const SymbolLookup& lookup,
                    const RunApplication& runApplication) {
    // A missing function is no error: the process is then the application.
    auto* isChild =
        reinterpret_cast<IsMultiprocessingInvocation*>(lookup("embedpy_is_mp_invocation"));
    auto* childMain = isChild != nullptr
                          ? reinterpret_cast<EmbeddedPythonMain*>(lookup("embedpy_main"))
                          : nullptr;
    if (isChild != nullptr && childMain != nullptr && isChild(argc, argv) != 0) {
        // exit, not _exit: the child's buffered output and exit handlers
        // must run.
        std::exit(childMain(argc, argv));
    }
    return runApplication(argc, argv);
}

}  // namespace corvane::host
