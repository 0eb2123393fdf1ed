/*
 * Builds a widget for controls of type "WebView" and returns null for others, leaving them to
 * another extension.
 */
#include "extension.h"

#include "web_view_control.h"

namespace corvane::extensions::webview {

Gtk::Widget* Extension::createWidget(const std::string&,
                                     std::shared_ptr<client::ControlDescription> control) {
    if (control->type() != "WebView") return nullptr;
    return WebViewControl(std::move(control)).build();
}

}  // namespace corvane::extensions::webview
