/*
 * Hosts the view built by the state as the single child of a GTK widget.
 */
#include "webview_mobile_and_mac.h"

#include <gtk/gtk.h>

#include "platform/engine/window/child_widgets.h"

namespace corvane::extensions::webview {

WebviewMobileAndMac::WebviewMobileAndMac(std::shared_ptr<client::ControlDescription> control)
    : Glib::ObjectBase("CorvaneWebviewMobileAndMac"),
      state_(WebviewMobileAndMacState::create(control)),
      subscription_(control, [this] { state_->build(); }) {
    gtk_widget_set_layout_manager(gobj(), gtk_bin_layout_new());
    // Later builds return this same view, so it is given a parent only here.
    state_->build()->set_parent(*this);
    engine::unparentChildrenOnDestroy(*this);
}

WebviewMobileAndMac::~WebviewMobileAndMac() {
    state_->dispose();
    // GTK expects a widget's children to be unparented before it is finalised.
    engine::unparentChildren(*this);
}

}  // namespace corvane::extensions::webview
