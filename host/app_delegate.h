#pragma once

#include "platform/engine/application_delegate.h"

namespace corvane::host {

// How the application ends: closing the last window keeps it running;
// quitting ends the process at once with status 0.
// The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
class AppDelegate final : public engine::ApplicationDelegate {
  public:
    bool applicationShouldTerminateAfterLastWindowClosed() override { return false; }
    bool applicationSupportsSecureRestorableState() override { return true; }
    // _exit, not exit: no exit handlers, no flushing, no shutting down of
    // the engine or of the embedded interpreter, whose threads may be
    // running Python code right now.
    [[noreturn]] void applicationWillTerminate() override;
};

}  // namespace corvane::host
