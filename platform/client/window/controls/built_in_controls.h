#pragma once

#include "platform/client/client_context.h"
#include "platform/client/extension.h"

namespace corvane::client::controls {

// The client's own controls, asked after the app's extensions (the page,
// layout, text, buttons, input controls, long lists and dialogs; the list
// is docs/client.md's), each in the layout wrapper but the page and dialogs.
class BuiltInControls final : public Extension {
  public:
    // `assetsDir`: the app's assets folder, where images come from.
    BuiltInControls(ClientContext& context, std::string assetsDir)
        : context_(context), assetsDir_(std::move(assetsDir)) {}

    Gtk::Widget* createWidget(const std::string& key,
                              std::shared_ptr<ControlDescription> control) override;

  private:
    // Loop and plugins for the controls that need them.
    ClientContext& context_;
    std::string assetsDir_;
};

}  // namespace corvane::client::controls
