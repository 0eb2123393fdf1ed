/*
 * Hosts a boot screen in a widget and carries out the fade and removal that the state object
 * decides on. The state calls back through showOverlay and removeOverlay.
 */
#include "boot_overlay.h"

#include <gtkmm/binlayout.h>

#include <utility>

#include "platform/client/boot_screen.h"

namespace corvane::shell {

BootOverlay::BootOverlay(client::ClientContext& context, client::BootStatusHolder& bootStatus,
                         const client::BootScreenOptions& options, const client::Extensions& extensions)
    : Glib::ObjectBase("CorvaneBootOverlay"),
      state_(bootStatus, options.wholeNumber("fade_out_duration"), context.loop, *this) {
    set_layout_manager(Gtk::BinLayout::create());
    set_name("boot-overlay");
    screen_ = client::resolveBootScreen("tavo", extensions, context, options, bootStatus);
    screen_->set_parent(*this);
    // Must come last: if the status is already ready and the duration is 0, this calls
    // removeOverlay at once, and a screen attached afterwards would stay.
    state_.initialise();
}

BootOverlay::~BootOverlay() {
    if (screen_ != nullptr) screen_->unparent();
}

void BootOverlay::showOverlay(double opacity, bool passThrough) {
    set_opacity(opacity);
    // A widget that cannot be targeted hands every click to what lies below.
    set_can_target(!passThrough);
}

void BootOverlay::removeOverlay() {
    // Clearing screen_ keeps the destructor from unparenting it again.
    if (screen_ != nullptr) std::exchange(screen_, nullptr)->unparent();
    set_can_target(false);
    set_visible(false);
}

}  // namespace corvane::shell
