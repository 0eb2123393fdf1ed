#pragma once

#include <functional>
#include <string>

#include "common/lifetime_flag.h"
#include "platform/client/boot_status.h"
#include "platform/engine/future.h"

namespace corvane::shell {

// The boot host's start-up: awaits preparation, then reports through the
// boot status and asks for the app layer to be built. Not started →
// started once preparation succeeds; a failed preparation keeps it not
// started for good. UI thread only.
class BootHostState {
  public:
    struct Hooks {
        // prepareApp: completes once the app is prepared, fails with why not.
        std::function<engine::Future<std::string>()> prepareApp;
        // Builds the app layer again (now that `started` is true).
        std::function<void()> rebuild;
    };

    BootHostState(client::BootStatusHolder& bootStatus, Hooks hooks);
    ~BootHostState();
    BootHostState(const BootHostState&) = delete;
    BootHostState& operator=(const BootHostState&) = delete;

    // Starts `boot` without waiting for it.
    void initialise();
    bool started() const { return started_; }
    // The host left the tree: results still set the boot status, but no
    // rebuild is asked for.
    void dispose();

  private:
    void boot();

    // Written with each outcome.
    client::BootStatusHolder& bootStatus_;
    Hooks hooks_;
    // True once preparation succeeded.
    bool started_ = false;
    // Cleared by `dispose`; shared with the pending preparation.
    common::LifetimeFlag mounted_;
};

}  // namespace corvane::shell
