#include "headless_boot.h"
#include "platform/engine/app_library.h"

// The App library's entry, found by the engine under kAppEntrySymbol.
extern "C" __attribute__((visibility("default"))) void corvane_app_main(corvane::engine::AppHost& host,
                                                                       const std::vector<std::string>& args) {
    corvane::shell::bootHeadless(host, args);
}

// Checks at compile time that the entry has the shape the engine calls.
static_assert(std::is_same_v<decltype(corvane_app_main), corvane::engine::AppEntry>);
