/*
 * Fills the module before any widget exists, then hands the root widget to the engine's view.
 */
#include "app_main.h"

#include "boot_host.h"
#include "platform/engine/app_view.h"
#include "shell/prepare_app.h"
#include "shell/tavo_generated.h"

namespace corvane::shell {

void main(ShellModule& module, const std::vector<std::string>& args) {
    module.deepLinks.install();
    module.state.args = args;
    // Set before `BootHost` is built, since its constructor passes them to the overlay.
    module.extensions = tavo_generated::extensions();
    for (const auto& extension : module.extensions) extension->initialise();
    module.host.view->runApp(
        Gtk::make_managed<BootHost>(module, args, [&module] { return prepareApp(module); }));
}

}  // namespace corvane::shell
