#pragma once

#include <gtkmm/checkbutton.h>

#include <nlohmann/json.hpp>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Checkbox": GTK's check button with the program's label. A click sends
// "change" with the new value: true or false, and with "tristate" also null
// (shown as neither), in the order false, true, null.
class CheckboxControl : public Gtk::CheckButton {
  public:
    explicit CheckboxControl(std::shared_ptr<ControlDescription> control);

  private:
    void update();
    void show(const nlohmann::json& value);
    void userToggled();

    // The description this check button shows.
    ControlSubscription subscription_;
    // What it shows: true, false or null.
    nlohmann::json value_ = false;
    // True while the shown value is being set, so it is not sent back.
    bool showing_ = false;
};

}  // namespace corvane::client::controls
