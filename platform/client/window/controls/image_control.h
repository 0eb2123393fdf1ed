#pragma once

#include <gtkmm/picture.h>

#include <string>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Image": GTK's picture of the bytes the control's source names, filled
// into its box as "fit" says. A picture that cannot be read or decoded
// leaves the box empty (its size is the layout wrapper's "width" and
// "height") and sends "error" with the reason, once per source.
class ImageControl : public Gtk::Picture {
  public:
    ImageControl(std::shared_ptr<ControlDescription> control, std::string assetsDir);

  private:
    void update();

    // The description this picture shows.
    ControlSubscription subscription_;
    // Where "src" paths lead.
    std::string assetsDir_;
    // The source shown last ("src:" or "base64:" and its text), so an
    // unchanged one is neither read nor reported again.
    std::string shownSource_;
};

}  // namespace corvane::client::controls
