/*
 * Puts the engine's view controller into the window and registers the plugins with it before the
 * base class finishes its own awakening.
 */
#include "main_glint_window.h"

#include "platform/plugins/window_manager_plugin.h"
#include "register_generated_plugins.h"

namespace corvane::host {

MainGlintWindow::MainGlintWindow(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder)
    : engine::EngineWindow(object, builder) {}

void MainGlintWindow::awakeFromNib() {
    viewController_ = Gtk::make_managed<engine::ViewController>();
    int width = 0;
    int height = 0;
    // Read before `set_child`, so that the values restored below are the description's own.
    get_default_size(width, height);
    set_child(*viewController_);
    // Installing the view may size the window to it; the description's size
    // wins.
    set_default_size(width, height);
    queue_resize();
    RegisterGeneratedPlugins(*viewController_);
    engine::EngineWindow::awakeFromNib();
}

void MainGlintWindow::order() {
    engine::EngineWindow::order();
    plugins::WindowManagerPlugin::hideAtLaunch(*this);
}

}  // namespace corvane::host
