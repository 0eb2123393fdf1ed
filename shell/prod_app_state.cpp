/*
 * Runs the Python program and puts its outcome on the boot status as a message. A completed run
 * and a failed one go through the same function, which sets nothing once the state is disposed.
 */
#include "prod_app_state.h"

#include <utility>

#include "platform/engine/debug_print.h"

namespace corvane::shell {

using client::BootStage;
using client::BootStatus;

ProdAppState::ProdAppState(client::BootStatusHolder& bootStatus,
                           std::function<engine::Future<std::string>()> runPythonApp)
    : bootStatus_(bootStatus), runPythonApp_(std::move(runPythonApp)) {}

ProdAppState::~ProdAppState() { dispose(); }

void ProdAppState::dispose() { mounted_.lower(); }

void ProdAppState::initialise() {
    auto& holder = bootStatus_;
    // Captures the holder and a watch on the flag instead of `this`, so a result that arrives
    // after this object is destroyed touches none of its members. The destructor lowers the flag,
    // and the check comes before the holder is used.
    auto showError = [&holder, mounted = mounted_.watch()](const std::string& text) {
        if (!mounted.alive()) return;
        holder.set(BootStatus{.stage = BootStage::startingUp, .message = text, .ready = false});
    };
    // Failing before it has a future is shown like failing later.
    engine::futureOf([this] { return runPythonApp_(); })
        .then(
            [showError](const std::string& consoleText) {
                try {
                    showError(consoleText);
                } catch (const std::exception& error) {
                    // Handling the result failed (a listener threw): that failure
                    // is shown instead.
                    showError(error.what());
                }
            },
            [showError](std::exception_ptr error) { showError(engine::describeError(error)); });
}

}  // namespace corvane::shell
