#pragma once

#include "platform/client/extension.h"

namespace corvane::extensions::webview {

// The web view extension: renders controls of type "WebView" (exactly that
// spelling) and nothing else. It keeps the client's default initialisation
// and has no state.
class Extension final : public client::Extension {
  public:
    Gtk::Widget* createWidget(const std::string& key,
                              std::shared_ptr<client::ControlDescription> control) override;
};

}  // namespace corvane::extensions::webview
