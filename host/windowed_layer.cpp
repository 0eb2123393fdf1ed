/*
 * Finds the windowed layer's library, loads it, looks up its entry by name and hands the process
 * arguments over. A failure in one of these steps prints its reason and gives 1; otherwise the
 * entry's own result is passed on. The display check stands apart and is not made while loading.
 */
#include "windowed_layer.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/embed/package_layout.h"
#include "platform/engine/startup_trace.h"

namespace corvane::host {
namespace {

bool nonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

bool displayAvailable() {
    return nonEmpty(std::getenv("DISPLAY")) || nonEmpty(std::getenv("WAYLAND_DISPLAY"));
}

int runWindowedLayer(int argc, char** argv) {
    std::string path;
    try {
        path = embed::PackageLayout::ofRunningExecutable().windowedLayerLibrary().string();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane_app: %s\n", error.what());
        return 1;
    }
    // Never closed: the application runs in it until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds symbols during the load, so an unresolved function shows up here as a null
    // handle and not at its first call.
    if (handle == nullptr) {
        // Reading the message also clears it, so it is fetched once and kept.
        const char* reason = dlerror();
        std::fprintf(stderr, "corvane_app: Cannot load %s: %s\n", path.c_str(),
                     reason != nullptr ? reason : "unknown reason");
        return 1;
    }
    engine::markStartupStep(engine::StartupStep::windowLayerLoaded);
    auto* entry = reinterpret_cast<WindowedLayerEntry*>(dlsym(handle, kWindowedLayerEntrySymbol));
    if (entry == nullptr) {
        std::fprintf(stderr, "corvane_app: %s has no entry %s\n", path.c_str(),
                     kWindowedLayerEntrySymbol);
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace corvane::host
