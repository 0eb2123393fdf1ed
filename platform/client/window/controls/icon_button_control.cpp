/*
 * Shows a themed icon as a flat button and sends its clicks to the program.
 */
#include "icon_button_control.h"

#include <gtk/gtk.h>

namespace corvane::client::controls {

IconButtonControl::IconButtonControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }) {
    add_css_class("flat");
    update();
}

void IconButtonControl::update() {
    const auto& control = subscription_.control();
    set_icon_name(control.text("icon"));
    const std::string tooltip = control.text("tooltip");
    set_tooltip_text(tooltip);
    // A button with only an icon has no text for screen readers to announce, so the tooltip serves
    // as its label, or the icon's name without one.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   (tooltip.empty() ? control.text("icon") : tooltip).c_str(), -1);
}

void IconButtonControl::on_clicked() { subscription_.control().triggerEvent("click"); }

}  // namespace corvane::client::controls
