/*
 * Turns a GTK button into a view of its description: update() copies the text into the label, and
 * a click goes back as an event.
 */
#include "plain_button_control.h"

namespace corvane::client::controls {

PlainButtonControl::PlainButtonControl(std::shared_ptr<ControlDescription> control, bool flat)
    : subscription_(std::move(control), [this] { update(); }) {
    if (flat) add_css_class("flat");
    update();
}

void PlainButtonControl::update() { set_label(subscription_.control().text("text")); }

void PlainButtonControl::on_clicked() { subscription_.control().triggerEvent("click"); }

}  // namespace corvane::client::controls
