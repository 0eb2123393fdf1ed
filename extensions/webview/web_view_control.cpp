/*
 * Builds the widget tree for one control: the web view widget is made from the shared description
 * and handed to the client's layout wrapper.
 */
#include "web_view_control.h"

#include "platform/client/window/layout_wrapper.h"
#include "platform/engine/debug_print.h"
#include "webview_mobile_and_mac.h"

namespace corvane::extensions::webview {

Gtk::Widget* WebViewControl::build() const {
    engine::debugPrint("WebViewControl build: " + std::to_string(control_->id()));
    return client::wrapControl(control_, Gtk::make_managed<WebviewMobileAndMac>(control_));
}

}  // namespace corvane::extensions::webview
