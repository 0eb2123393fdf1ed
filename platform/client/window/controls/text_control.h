#pragma once

#include <gtkmm/label.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Text": a label with the program's value, size, weight and colour; long
// texts wrap.
class TextControl : public Gtk::Label {
  public:
    explicit TextControl(std::shared_ptr<ControlDescription> control);

  private:
    void update();

    // The description this label shows.
    ControlSubscription subscription_;
};

}  // namespace corvane::client::controls
