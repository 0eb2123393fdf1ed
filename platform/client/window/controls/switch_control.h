#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Switch": GTK's switch with the program's label beside it; a flip sends
// "change" with the new value.
class SwitchControl : public Gtk::Box {
  public:
    explicit SwitchControl(std::shared_ptr<ControlDescription> control);

  private:
    void update();

    // The description this switch shows.
    ControlSubscription subscription_;
    Gtk::Switch switch_;
    Gtk::Label label_;
    // True while the program's value is being shown, so it is not sent back.
    bool showing_ = false;
};

}  // namespace corvane::client::controls
