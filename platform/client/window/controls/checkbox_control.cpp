/*
 * Keeps a GTK check button in step with its description. The program's changes arrive in update(),
 * and clicks arrive in userToggled(), which works out the next value and reports it. Both set the
 * button through show(), where showing_ keeps GTK's toggled signal from being taken for a click.
 */
#include "checkbox_control.h"

#include <gtk/gtk.h>

namespace corvane::client::controls {

CheckboxControl::CheckboxControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }) {
    signal_toggled().connect([this] { userToggled(); });
    update();
}

void CheckboxControl::update() {
    const auto& control = subscription_.control();
    const std::string label = control.text("label");
    if (label.empty()) {
        gtk_check_button_set_label(gobj(), nullptr);
    } else {
        set_label(label);
    }
    const nlohmann::json* value = control.property("value");
    const bool tristate = control.boolean("tristate", false);
    if (value != nullptr && value->is_boolean()) {
        show(*value);
    } else {
        // Absent means unticked, unless the checkbox has a third state.
        show(tristate && control.props().contains("value") ? nlohmann::json(nullptr)
                                                           : nlohmann::json(false));
    }
}

void CheckboxControl::show(const nlohmann::json& value) {
    value_ = value;
    showing_ = true;
    set_inconsistent(value.is_null());
    set_active(value.is_boolean() && value.get<bool>());
    showing_ = false;
}

void CheckboxControl::userToggled() {
    if (showing_) return;
    // GTK has already flipped the button here, which gives the answer for two states. With three,
    // the step starts from value_ instead: false to true, true to null, null to false.
    nlohmann::json next = get_active();
    if (subscription_.control().boolean("tristate", false)) {
        next = value_.is_null()                            ? nlohmann::json(false)
               : value_.is_boolean() && value_.get<bool>() ? nlohmann::json(nullptr)
                                                           : nlohmann::json(true);
    }
    // Shown before it is sent, because GTK's flip alone never sets or clears the inconsistent mark
    // that stands for null.
    show(next);
    subscription_.control().triggerEvent("change", next);
}

}  // namespace corvane::client::controls
