#pragma once

#include <gtkmm/scale.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Slider": GTK's scale from "min" to "max", stopping at "divisions" equal
// steps when given. Each move sends "change" with the value; letting go of
// the pointer (or of the key that moved it) sends "change_end".
class SliderControl : public Gtk::Scale {
  public:
    explicit SliderControl(std::shared_ptr<ControlDescription> control);

  private:
    void update();
    // The value on the nearest step.
    double snapped(double value) const;

    // The description this scale shows.
    ControlSubscription subscription_;
    // True when the user moved it since the last "change_end".
    bool moved_ = false;
};

}  // namespace corvane::client::controls
