#pragma once

#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "shell/prod_app_state.h"
#include "shell/shell_module.h"

namespace corvane::shell {

// Packaged mode's app layer: starts the app's Python program in this
// process and shows the client's app widget wired to the in-process bridge.
// The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
class ProdApp : public Gtk::Widget {
  public:
    ProdApp(ShellModule& module, std::vector<std::string> args);
    ~ProdApp() override;

  private:
    // Starts the program and reports its outcome.
    ProdAppState state_;
};

}  // namespace corvane::shell
