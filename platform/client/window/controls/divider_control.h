#pragma once

#include <gtkmm/separator.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Divider": GTK's separator line, across (default) or, with "vertical",
// down.
class DividerControl : public Gtk::Separator {
  public:
    explicit DividerControl(std::shared_ptr<ControlDescription> control);

  private:
    void update();

    // The description this separator shows.
    ControlSubscription subscription_;
};

}  // namespace corvane::client::controls
