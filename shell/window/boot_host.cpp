/*
 * Builds the app layer under the boot overlay and swaps it once preparation succeeds; the
 * decisions lie in `state_`, which calls back into `rebuild`.
 */
#include "boot_host.h"

#include <gtkmm/box.h>

#include "app_widget_settings.h"
#include "boot_overlay.h"
#include "prod_app.h"

namespace corvane::shell {

BootHost::BootHost(ShellModule& module, std::vector<std::string> args,
                   std::function<engine::Future<std::string>()> prepareApp)
    : module_(module),
      args_(std::move(args)),
      state_(module.bootStatus, BootHostState::Hooks{.prepareApp = std::move(prepareApp),
                                                     .rebuild = [this] { rebuild(); }}) {
    set_name("boot-host");
    set_direction(Gtk::TextDirection::LTR);
    // Until the app is prepared the app layer is an empty box of no size.
    set_child(*Gtk::make_managed<Gtk::Box>());
    overlay_ = Gtk::make_managed<BootOverlay>(*module.clientContext, module.bootStatus,
                                              module.bootScreenOptions, module.extensions);
    add_overlay(*overlay_);
    // Last, because a preparation that is already complete may call `rebuild` at once, which
    // replaces the child set above.
    state_.initialise();
}

// Preparation may still be pending, and its hook holds `this`.
BootHost::~BootHost() { state_.dispose(); }

void BootHost::rebuild() { set_child(*buildApp()); }

Gtk::Widget* BootHost::buildApp() {
    // Read after preparation, which removes `--debug` from `state.args`; `args_` still has it and
    // would not tell the modes apart.
    if (!module_.state.args.empty()) {
        return Gtk::make_managed<client::AppWidget>(*module_.clientContext,
                                                    appWidgetSettings(module_));
    }
    return Gtk::make_managed<ProdApp>(module_, args_);
}

}  // namespace corvane::shell
