#include "headless_application.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "interpreter_ahead.h"
#include "platform/embed/bridge_library.h"
#include "platform/embed/package_layout.h"
#include "platform/engine/app_library.h"
#include "platform/engine/glib_event_loop.h"

namespace corvane::host {

int runHeadlessApplication(int argc, char** argv) {
    try {
        engine::GlibEventLoop loop;
        engine::AppHost host{.loop = loop, .quit = [&loop](int status) { loop.quit(status); }};
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        startInterpreterAheadOfPackagedProgram(args);
        const auto layout = embed::PackageLayout::ofRunningExecutable();
        const auto app = engine::AppLibrary::load(layout.headlessAppLibrary().string());
        app.run(host, args);
        const int status = loop.run();
        // The interpreter's threads may still send to ports that post to
        // this loop, so the process ends here, while the loop exists, and
        // without running destructors under them.
        embed::BridgeLibrary::shared().exitNow(status);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane_app: %s\n", error.what());
        return 1;
    }
}

}  // namespace corvane::host
