#pragma once

#include "platform/client/control_subscription.h"
#include "platform/client/window/control_container.h"
#include "platform/client/window/flex_box.h"

namespace corvane::client::controls {

// "Column" (vertical) and "Row" (horizontal): their "controls" one after
// another, with "alignment" along, the cross alignment
// ("horizontal_alignment" of a column, "vertical_alignment" of a row)
// across, and "spacing" between.
class FlexControl : public FlexBox, public ControlContainer {
  public:
    FlexControl(std::shared_ptr<ControlDescription> control, Gtk::Orientation orientation);

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;

  private:
    void update();

    // Which property holds the cross alignment.
    const char* crossAlignmentProperty_;
    // The description this box shows.
    ControlSubscription subscription_;
};

}  // namespace corvane::client::controls
