#include "boot_host_state.h"

#include <utility>

#include "platform/engine/debug_print.h"

namespace corvane::shell {

using client::BootStage;
using client::BootStatus;

BootHostState::BootHostState(client::BootStatusHolder& bootStatus, Hooks hooks)
    : bootStatus_(bootStatus), hooks_(std::move(hooks)) {}

BootHostState::~BootHostState() { dispose(); }

void BootHostState::initialise() { boot(); }

void BootHostState::dispose() { mounted_.lower(); }

void BootHostState::boot() {
    // Failing before it has a future fails the boot like failing later.
    const auto preparing = engine::futureOf([this] { return hooks_.prepareApp(); });
    // The holder outlives every boot host; `this` is used only while
    // mounted.
    auto& holder = bootStatus_;
    preparing.then(
        [this, &holder, mounted = mounted_.watch()](const std::string&) {
            holder.set(BootStatus{
                .stage = BootStage::startingUp, .message = std::nullopt, .ready = false});
            if (!mounted.alive()) return;
            started_ = true;
            hooks_.rebuild();
        },
        [&holder](std::exception_ptr error) {
            holder.set(BootStatus{.stage = BootStage::preparing,
                                  .message = engine::describeError(error),
                                  .ready = false});
        });
}

}  // namespace corvane::shell
