#pragma once

#include <gtkmm/button.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "IconButton": a flat button showing an icon of the desktop's theme by
// name; "tooltip" is its tooltip and its name for screen readers. A click is
// sent as the "click" event.
class IconButtonControl : public Gtk::Button {
  public:
    explicit IconButtonControl(std::shared_ptr<ControlDescription> control);

  protected:
    void on_clicked() override;

  private:
    void update();

    // The description this button shows.
    ControlSubscription subscription_;
};

}  // namespace corvane::client::controls
