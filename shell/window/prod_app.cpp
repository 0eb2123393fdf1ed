/*
 * Hosts the client's app widget over a Python program run through the module's runtime. The
 * constructor initialises state_ first, then fills the widget's settings from the module and the
 * runtime, and parents the widget last.
 */
#include "prod_app.h"

#include <gtkmm/binlayout.h>

#include "app_widget_settings.h"
#include "platform/client/window/app_widget.h"
#include "platform/engine/window/child_widgets.h"

namespace corvane::shell {

ProdApp::ProdApp(ShellModule& module, std::vector<std::string> args)
    : Glib::ObjectBase("CorvaneProdApp"),
      state_(module.bootStatus, [&module, args = std::move(args)] {
          // The callable owns args but holds module by reference, so the module must outlive it.
          return module.runtime.runPythonApp(args,
                                             native_runtime::PythonAppSettings{
                                                 .appDir = module.state.appDir,
                                                 .environment = module.state.environment(),
                                                 .consoleFilePath = module.state.consoleFilePath,
                                             });
      }) {
    set_layout_manager(Gtk::BinLayout::create());
    engine::unparentChildrenOnDestroy(*this);
    state_.initialise();
    auto settings = appWidgetSettings(module);
    // Without a protocol port there is no builder, and the client picks its
    // own transport from the address.
    if (auto builder = module.runtime.channelBuilder())
        settings.channelBuilder = std::move(*builder);
    settings.dataChannelFactory = module.runtime.dataChannelFactory();
    Gtk::make_managed<client::AppWidget>(*module.clientContext, std::move(settings))
        ->set_parent(*this);
}

ProdApp::~ProdApp() {
    // Disposed explicitly, while the child widget is still parented; left to member destruction,
    // state_ would go only after the child had been detached.
    state_.dispose();
    engine::unparentChildren(*this);
}

}  // namespace corvane::shell
