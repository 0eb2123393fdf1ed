#pragma once

#include "platform/client/client_context.h"
#include "platform/client/extension.h"

namespace corvane::client::controls {

// The client's own controls, asked after the app's extensions: Page, Text,
// Column, Row, Container, ProgressBar, FilledButton, AlertDialog and
// SnackBar, each in the layout wrapper.
class BuiltInControls final : public Extension {
  public:
    explicit BuiltInControls(ClientContext& context) : context_(context) {}

    Gtk::Widget* createWidget(const std::string& key,
                              std::shared_ptr<ControlDescription> control) override;

  private:
    // Loop and plugins for the controls that need them.
    ClientContext& context_;
};

}  // namespace corvane::client::controls
