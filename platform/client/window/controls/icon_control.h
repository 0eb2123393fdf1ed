#pragma once

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Icon": an icon of the desktop's theme by name, "size" logical pixels
// square (16 when absent); "color" tints symbolic icons.
class IconControl : public Gtk::Image {
  public:
    explicit IconControl(std::shared_ptr<ControlDescription> control);

  private:
    void update();

    // The description this image shows.
    ControlSubscription subscription_;
    // The tint, for this widget alone.
    Glib::RefPtr<Gtk::CssProvider> tint_;
};

}  // namespace corvane::client::controls
