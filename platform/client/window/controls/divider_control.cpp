/*
 * Shows a separator line whose direction update() takes from the description, both at construction
 * and when the subscription calls it; without "vertical" it is horizontal.
 */
#include "divider_control.h"

namespace corvane::client::controls {

DividerControl::DividerControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }) {
    update();
}

void DividerControl::update() {
    set_orientation(subscription_.control().boolean("vertical", false)
                        ? Gtk::Orientation::VERTICAL
                        : Gtk::Orientation::HORIZONTAL);
}

}  // namespace corvane::client::controls
