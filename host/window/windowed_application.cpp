#include "windowed_application.h"

#include <gtkmm/builder.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/app_delegate.h"
#include "host/windowed_layer.h"
#include "main_glint_window.h"
#include "platform/embed/bridge_library.h"
#include "platform/embed/package_layout.h"
#include "platform/engine/window/engine_application.h"

namespace corvane::host {
namespace {

constexpr const char* kMainWindowResource = "/org/corvane/host/main_window.ui";

std::unique_ptr<engine::EngineWindow> loadMainWindow() {
    auto builder = Gtk::Builder::create_from_resource(kMainWindowResource);
    std::unique_ptr<MainGlintWindow> window(
        Gtk::Builder::get_widget_derived<MainGlintWindow>(builder, "main_window"));
    if (!window) throw std::runtime_error(std::string(kMainWindowResource) + " has no main_window");
    window->awakeFromNib();
    return window;
}

}  // namespace

int runWindowedApplication(int argc, char** argv) {
    try {
        AppDelegate delegate;
        const auto layout = embed::PackageLayout::ofRunningExecutable();
        engine::EngineStartup startup{
            .appLibraryPath = layout.appLibrary().string(),
            .arguments = std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
        };
        auto application =
            engine::EngineApplication::create(delegate, std::move(startup), loadMainWindow);
        const int status = application->runLoop(argc > 0 ? argv[0] : "corvane_app");
        // As a quit does: the interpreter's threads may still send to ports
        // that post to the window's loop, so nothing is destroyed under them.
        embed::BridgeLibrary::shared().exitNow(status);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane_app: %s\n", error.what());
        return 1;
    }
}

}  // namespace corvane::host

// The windowed layer's entry, which the process entry finds by name.
extern "C" __attribute__((visibility("default"))) int corvane_windowed_app_main(int argc,
                                                                                char** argv) {
    return corvane::host::runWindowedApplication(argc, argv);
}

// Checks at compile time that the entry has the shape the process entry calls.
static_assert(
    std::is_same_v<decltype(corvane_windowed_app_main), corvane::host::WindowedLayerEntry>);
