#pragma once

#include <functional>
#include <string>

#include "common/lifetime_flag.h"
#include "platform/client/boot_status.h"
#include "platform/engine/future.h"

namespace corvane::shell {

// Packaged mode's start of the Python program: runs it and shows its
// outcome. The runner completes only when the program failed (with its
// console text); both that text and a failure of the runner become the boot
// status's message. The shell never sets the ready flag itself. UI thread
// only.
// The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
class ProdAppState {
  public:
    ProdAppState(client::BootStatusHolder& bootStatus,
                 std::function<engine::Future<std::string>()> runPythonApp);
    ~ProdAppState();
    ProdAppState(const ProdAppState&) = delete;
    ProdAppState& operator=(const ProdAppState&) = delete;

    // Calls the runner without waiting for it.
    void initialise();
    // Left the tree: later outcomes are not shown.
    void dispose();

  private:
    // Where outcomes go.
    client::BootStatusHolder& bootStatus_;
    // runPythonApp with the boot host's arguments.
    std::function<engine::Future<std::string>()> runPythonApp_;
    // Cleared by `dispose`; shared with the pending run.
    common::LifetimeFlag mounted_;
};

}  // namespace corvane::shell
