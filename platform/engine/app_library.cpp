/*
 * Opens the App library with dlopen, looks up its entry symbol and keeps the function pointer,
 * which run later calls with the host and the arguments.
 */
#include "app_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace corvane::engine {

AppLibrary AppLibrary::load(const std::string& path) {
    // Never closed: the library's code and state live until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a local because dlerror clears its stored message: a second call could
        // return null.
        const char* reason = dlerror();
        throw std::runtime_error("Cannot load " + path + ": " +
                                 (reason != nullptr ? reason : "unknown reason"));
    }
    void* symbol = dlsym(handle, kAppEntrySymbol);
    if (symbol == nullptr) {
        throw std::runtime_error(path + " has no entry " + kAppEntrySymbol);
    }
    return AppLibrary(reinterpret_cast<AppEntry*>(symbol));
}

void AppLibrary::run(AppHost& host, const std::vector<std::string>& args) const {
    entry_(host, args);
}

}  // namespace corvane::engine
