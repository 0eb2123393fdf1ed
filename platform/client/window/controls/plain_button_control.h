#pragma once

#include <gtkmm/button.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "TextButton" (flat, its label alone) and "OutlinedButton" (GTK's framed
// button): a push button with the program's text; a click is sent as the
// "click" event.
class PlainButtonControl : public Gtk::Button {
  public:
    // `flat`: drawn without a frame until the pointer is over it.
    PlainButtonControl(std::shared_ptr<ControlDescription> control, bool flat);

  protected:
    void on_clicked() override;

  private:
    void update();

    // The description this button shows.
    ControlSubscription subscription_;
};

}  // namespace corvane::client::controls
