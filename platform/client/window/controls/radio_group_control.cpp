/*
 * Keeps a set of radio buttons in step with one value in the group's description. A radio joins
 * the nearest group above it when mapped and leaves when unmapped; radios_ and the radio's group_
 * change together. A pick goes from the toggled signal to picked(), which sends the radio's key. A
 * value from the description goes the other way, through update() and showChosen().
 */
#include "radio_group_control.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

#include "platform/engine/window/child_widgets.h"

namespace corvane::client::controls {

RadioControl::RadioControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }) {
    signal_toggled().connect([this] {
        // The signal also fires on the radio that GTK switches off, so get_active() keeps one pick
        // from sending two events.
        if (!showing_ && get_active() && group_ != nullptr) group_->picked(*this);
    });
    update();
}

RadioControl::~RadioControl() {
    // The group holds plain pointers, so a radio must take itself out before it is destroyed.
    if (group_ != nullptr) group_->leave(*this);
}

void RadioControl::update() {
    const std::string label = subscription_.control().text("label");
    // Null removes GTK's label widget, where an empty text would leave an empty one.
    gtk_check_button_set_label(gobj(), label.empty() ? nullptr : label.c_str());
}

void RadioControl::showChosen(const std::string& chosen) {
    showing_ = true;
    // An empty value means nothing is picked, so it does not match a radio whose own key is empty.
    set_active(!chosen.empty() && chosen == key());
    showing_ = false;
}

void RadioControl::on_map() {
    Gtk::CheckButton::on_map();
    for (Gtk::Widget* above = get_parent(); above != nullptr; above = above->get_parent()) {
        if (auto* group = dynamic_cast<RadioGroupControl*>(above)) {
            group->join(*this);
            break;
        }
    }
}

void RadioControl::on_unmap() {
    if (group_ != nullptr) group_->leave(*this);
    Gtk::CheckButton::on_unmap();
}

RadioGroupControl::RadioGroupControl(std::shared_ptr<ControlDescription> control)
    : Glib::ObjectBase("CorvaneRadioGroup"),
      subscription_(std::move(control), [this] { update(); }) {
    engine::unparentChildrenOnDestroy(*this);
}

RadioGroupControl::~RadioGroupControl() {
    // With group_ cleared first, radios that are unmapped or destroyed later do not call leave()
    // on a group that is gone.
    for (RadioControl* radio : std::exchange(radios_, {})) radio->group_ = nullptr;
    engine::unparentChildren(*this);
}

void RadioGroupControl::placeChildren(const std::string& slot,
                                      const std::vector<Gtk::Widget*>& children) {
    if (slot == "content") placeWidgets(*this, children);
}

void RadioGroupControl::join(RadioControl& radio) {
    if (std::find(radios_.begin(), radios_.end(), &radio) != radios_.end()) return;
    if (radio.group_ != nullptr) radio.group_->leave(radio);
    radio.group_ = this;
    // GTK's own group: arrow keys move between the radios, and one is
    // active at a time.
    gtk_check_button_set_group(radio.gobj(), radios_.empty() ? nullptr : radios_.front()->gobj());
    radios_.push_back(&radio);
    // A radio that joins late takes on the current value here, as update() reaches just the radios
    // already in the list.
    radio.showChosen(subscription_.control().text("value"));
}

void RadioGroupControl::leave(RadioControl& radio) {
    radios_.erase(std::remove(radios_.begin(), radios_.end(), &radio), radios_.end());
    gtk_check_button_set_group(radio.gobj(), nullptr);
    radio.group_ = nullptr;
}

void RadioGroupControl::picked(const RadioControl& radio) {
    subscription_.control().triggerEvent("change", radio.key());
}

void RadioGroupControl::update() {
    const std::string chosen = subscription_.control().text("value");
    for (RadioControl* radio : radios_) radio->showChosen(chosen);
}

// Layout is passed to the first child alone; without a child the group asks for no room.
Gtk::SizeRequestMode RadioGroupControl::get_request_mode_vfunc() const {
    const Gtk::Widget* child = get_first_child();
    return child != nullptr ? child->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void RadioGroupControl::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                      int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (const Gtk::Widget* child = get_first_child())
        child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void RadioGroupControl::size_allocate_vfunc(int width, int height, int baseline) {
    if (Gtk::Widget* child = get_first_child())
        child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace corvane::client::controls
