#pragma once

#include <gtkmm/overlay.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/boot_host_state.h"
#include "shell/shell_module.h"

namespace corvane::shell {

class BootOverlay;

// The App library's root widget: a left-to-right stack of the app layer
// (nothing until the app is prepared) and the boot overlay above it.
class BootHost : public Gtk::Overlay {
  public:
    // `args` is the command line as `main` received it, "--debug" included.
    BootHost(ShellModule& module, std::vector<std::string> args,
             std::function<engine::Future<std::string>()> prepareApp);
    ~BootHost() override;

    const BootHostState& state() const { return state_; }

  private:
    // Developer mode: the client's app widget; packaged mode: ProdApp.
    Gtk::Widget* buildApp();
    void rebuild();

    // The library's state and services.
    ShellModule& module_;
    // Passed on to the program's runner.
    std::vector<std::string> args_;
    BootHostState state_;
    // The boot overlay, above the app layer.
    BootOverlay* overlay_ = nullptr;
};

}  // namespace corvane::shell
