#pragma once

#include <gtkmm/button.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "FilledButton": a filled push button with the program's text; a click is
// sent as the "click" event.
class FilledButtonControl : public Gtk::Button {
  public:
    explicit FilledButtonControl(std::shared_ptr<ControlDescription> control);

  protected:
    void on_clicked() override;

  private:
    void update();

    // The description this button shows.
    ControlSubscription subscription_;
};

}  // namespace corvane::client::controls
