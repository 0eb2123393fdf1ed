/*
 * Feeds a FlexBox from its description: update() translates the alignment names and spacing into
 * one setLayout() call, and placeChildren() fills the box from the "controls" slot, ignoring other
 * slots.
 */
#include "flex_control.h"

namespace corvane::client::controls {

FlexControl::FlexControl(std::shared_ptr<ControlDescription> control, Gtk::Orientation orientation)
    : FlexBox(orientation),
      crossAlignmentProperty_(orientation == Gtk::Orientation::VERTICAL ? "horizontal_alignment"
                                                                        : "vertical_alignment"),
      subscription_(std::move(control), [this] { update(); }) {
    // Needs crossAlignmentProperty_, which the orientation has already settled. Spacing is 10 when
    // absent.
    update();
}

void FlexControl::update() {
    const auto& control = subscription_.control();
    setLayout(mainAlignmentNamed(control.text("alignment")),
              crossAlignmentNamed(control.text(crossAlignmentProperty_)),
              control.number("spacing", 10));
}

void FlexControl::placeChildren(const std::string& slot,
                                const std::vector<Gtk::Widget*>& children) {
    if (slot == "controls") placeWidgets(*this, children);
}

}  // namespace corvane::client::controls
