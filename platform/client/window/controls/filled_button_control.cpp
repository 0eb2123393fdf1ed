/*
 * Copies the description's "text" to the button in update(), at construction and when the
 * subscription calls, and passes GTK's clicks on as events.
 */
#include "filled_button_control.h"

namespace corvane::client::controls {

FilledButtonControl::FilledButtonControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }) {
    add_css_class("suggested-action");
    update();
}

void FilledButtonControl::update() { set_label(subscription_.control().text("text")); }

void FilledButtonControl::on_clicked() { subscription_.control().triggerEvent("click"); }

}  // namespace corvane::client::controls
