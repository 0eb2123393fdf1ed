/*
 * Keeps the client's boot screen as this widget's child, while state_ drives its opacity, pointer
 * handling and removal through the private View callbacks.
 */
#include "boot_overlay.h"

#include <gtkmm/binlayout.h>

#include <utility>

#include "platform/client/window/boot_screen.h"
#include "platform/engine/window/child_widgets.h"

namespace corvane::shell {

BootOverlay::BootOverlay(client::ClientContext& context, client::BootStatusHolder& bootStatus,
                         const client::BootScreenOptions& options,
                         const client::Extensions& extensions)
    : Glib::ObjectBase("CorvaneBootOverlay"),
      state_(bootStatus, options.wholeNumber("fade_out_duration"), context.loop, *this) {
    set_layout_manager(Gtk::BinLayout::create());
    set_name("boot-overlay");
    engine::unparentChildrenOnDestroy(*this);
    client::resolveBootScreen("tavo", extensions, context, options, bootStatus)->set_parent(*this);
    // Called last, once the layout manager and the boot screen are in place, so a callback made
    // from here meets a complete widget.
    state_.initialise();
}

BootOverlay::~BootOverlay() { engine::unparentChildren(*this); }

void BootOverlay::showOverlay(double opacity, bool passThrough) {
    set_opacity(opacity);
    // A widget that cannot be targeted hands every click to what lies below.
    set_can_target(!passThrough);
}

void BootOverlay::removeOverlay() {
    // Gives up the boot screen child itself instead of only hiding it.
    engine::unparentChildren(*this);
    set_can_target(false);
    set_visible(false);
}

}  // namespace corvane::shell
