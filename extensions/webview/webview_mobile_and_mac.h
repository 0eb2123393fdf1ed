#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "platform/client/control_subscription.h"
#include "webview_mobile_and_mac_state.h"

namespace corvane::extensions::webview {

// The widget of one web view control: shows what its state builds, and
// builds again at every change of the control's description. Going away
// disposes the state.
// The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
class WebviewMobileAndMac : public Gtk::Widget {
  public:
    explicit WebviewMobileAndMac(std::shared_ptr<client::ControlDescription> control);
    ~WebviewMobileAndMac() override;

  private:
    // Made and initialised with the widget.
    std::shared_ptr<WebviewMobileAndMacState> state_;
    // Rebuilds on each change of the description.
    client::ControlSubscription subscription_;
};

}  // namespace corvane::extensions::webview
