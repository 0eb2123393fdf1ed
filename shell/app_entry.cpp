#include <type_traits>

#include "headless_boot.h"
#include "platform/engine/app_library.h"
#include "shell/window/app_main.h"
#include "shell_module.h"

// The App library's entry, found by the engine under kAppEntrySymbol. The
// module state is made once and never destroyed: the interpreter may use the
// bridge while the process ends.
extern "C" __attribute__((visibility("default"))) void corvane_app_main(
    corvane::engine::AppHost& host, const std::vector<std::string>& args) {
    auto* module = new corvane::shell::ShellModule(host);
    if (host.view == nullptr) {
        corvane::shell::bootHeadless(*module, args);
        return;
    }
    corvane::shell::main(*module, args);
}

// Checks at compile time that the entry has the shape the engine calls.
static_assert(std::is_same_v<decltype(corvane_app_main), corvane::engine::AppEntry>);
