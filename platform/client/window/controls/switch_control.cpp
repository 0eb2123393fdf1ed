/*
 * Pairs a GTK switch with a label and keeps both in step with the description. update() raises
 * showing_ around set_active(), so the signal handler sends the user's flips but not the program's
 * own value.
 */
#include "switch_control.h"

#include <gtk/gtk.h>

namespace corvane::client::controls {

SwitchControl::SwitchControl(std::shared_ptr<ControlDescription> control)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      subscription_(std::move(control), [this] { update(); }) {
    switch_.set_valign(Gtk::Align::CENTER);
    label_.set_xalign(0);
    append(switch_);
    append(label_);
    // The label is a separate widget, so this relation gives the switch its name for screen
    // readers.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(switch_.gobj()),
                                   GTK_ACCESSIBLE_RELATION_LABELLED_BY, label_.gobj(), nullptr, -1);
    switch_.property_active().signal_changed().connect([this] {
        if (!showing_) subscription_.control().triggerEvent("change", switch_.get_active());
    });
    update();
}

void SwitchControl::update() {
    const auto& control = subscription_.control();
    label_.set_text(control.text("label"));
    label_.set_visible(!label_.get_text().empty());
    showing_ = true;
    switch_.set_active(control.boolean("value", false));
    showing_ = false;
}

}  // namespace corvane::client::controls
