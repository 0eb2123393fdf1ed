#include <type_traits>

#include "headless_boot.h"
#include "platform/engine/app_library.h"
#include "shell_module.h"

// The entry of the App library without a window (libApp_headless.so), which
// the host loads when there is no display. It has no window's part to draw
// with, so it boots headless whatever the host gives. The module state is
// made once and never destroyed: the interpreter may use the bridge while
// the process ends.
extern "C" __attribute__((visibility("default"))) void corvane_app_main(
    corvane::engine::AppHost& host, const std::vector<std::string>& args) {
    auto* module = new corvane::shell::ShellModule(host);
    corvane::shell::bootHeadless(*module, args);
}

// Checks at compile time that the entry has the shape the engine calls.
static_assert(std::is_same_v<decltype(corvane_app_main), corvane::engine::AppEntry>);
