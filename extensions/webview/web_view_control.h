#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "platform/client/control_description.h"

namespace corvane::extensions::webview {

// The control of type "WebView" as the client places it: a
// WebviewMobileAndMac for its description inside the client's layout
// wrapper.
class WebViewControl {
  public:
    explicit WebViewControl(std::shared_ptr<client::ControlDescription> control)
        : control_(std::move(control)) {}

    // A managed widget for the page.
    Gtk::Widget* build() const;

  private:
    // The control's description.
    std::shared_ptr<client::ControlDescription> control_;
};

}  // namespace corvane::extensions::webview
