#pragma once

#include <functional>
#include <string>
#include <vector>

#include "event_loop.h"

namespace corvane::engine {

class AppView;

// What the engine gives the UI-side library it runs.
struct AppHost {
    // The UI thread's loop.
    EventLoop& loop;
    // Ends the engine's loop; the host process then returns `status`.
    std::function<void(int status)> quit;
    // The window's view the library draws into; null when the engine runs
    // without a window.
    AppView* view = nullptr;
};

// The entry point every App library exports under `kAppEntrySymbol`. It runs
// on the UI thread, before the loop starts, with the command line arguments
// after the program name.
using AppEntry = void(AppHost& host, const std::vector<std::string>& args);
inline constexpr const char* kAppEntrySymbol = "corvane_app_main";

// The compiled UI-side library, loaded once and kept for the process's
// lifetime: its code runs on the loop until the process ends.
class AppLibrary {
  public:
    // Throws std::runtime_error with the loader's text when `path` cannot be
    // loaded or lacks the entry.
    static AppLibrary load(const std::string& path);

    void run(AppHost& host, const std::vector<std::string>& args) const;

  private:
    explicit AppLibrary(AppEntry* entry) : entry_(entry) {}
    // The library's entry function.
    AppEntry* entry_;
};

}  // namespace corvane::engine
