#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>

#include "platform/client/client_context.h"
#include "platform/client/control_subscription.h"
#include "platform/client/window/control_container.h"

namespace corvane::client::controls {

// "SnackBar": while "open", a bar at the bottom of the page with its
// "content" and, when "action" names one, an action button. It closes by
// itself after "duration" milliseconds (default 4000) or when its action is
// pressed; either way it sends "dismiss" (after "action" for the button).
// It stays closed until the program closes and opens it again.
class SnackBarControl : public Gtk::Box, public ControlContainer {
  public:
    SnackBarControl(std::shared_ptr<ControlDescription> control, ClientContext& context);
    ~SnackBarControl() override;

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;

  private:
    void update();
    void close();
    bool showing() const;

    // The description this bar shows.
    ControlSubscription subscription_;
    // Times the bar.
    engine::EventLoop& loop_;
    // The content slot's area, and the action.
    Gtk::Box contentArea_;
    Gtk::Button actionButton_;
    // Closes the bar when its time is up.
    std::shared_ptr<engine::Timer> timeout_;
    // The bar closed here; cleared when the program closes it.
    bool closedHere_ = false;
};

}  // namespace corvane::client::controls
