/*
 * Drives a horizontal GTK scale from its description and sends the user's moves back. A move
 * arrives through signal_change_value(), is snapped to a step and sent; moved_ then stays set
 * until a release ends the move. update() sets the range before the value, because snapped() reads
 * its limits from the adjustment.
 */
#include "slider_control.h"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include <algorithm>
#include <cmath>

namespace corvane::client::controls {

SliderControl::SliderControl(std::shared_ptr<ControlDescription> control)
    : Gtk::Scale(Gtk::Orientation::HORIZONTAL),
      subscription_(std::move(control), [this] { update(); }) {
    set_draw_value(false);
    set_hexpand(true);
    signal_change_value().connect(
        [this](Gtk::ScrollType, double value) {
            const double step = snapped(value);
            // Pointer movement within the same step sends nothing.
            if (step != get_value()) {
                set_value(step);
                moved_ = true;
                subscription_.control().triggerEvent("change", get_value());
            }
            // True stops GTK's own handler, which would set the unsnapped value.
            return true;
        },
        false);
    // The scale's own gestures take the pointer; a controller that watches
    // every event first sees the release that ends a move.
    auto ends = Gtk::EventControllerLegacy::create();
    ends->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    ends->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            const auto type = event->get_event_type();
            if (moved_ &&
                (type == Gdk::Event::Type::BUTTON_RELEASE ||
                 type == Gdk::Event::Type::KEY_RELEASE || type == Gdk::Event::Type::TOUCH_END)) {
                moved_ = false;
                subscription_.control().triggerEvent("change_end", get_value());
            }
            // False lets the event travel on to the scale's own gestures.
            return false;
        },
        false);
    add_controller(ends);
    update();
}

double SliderControl::snapped(double value) const {
    const auto& control = subscription_.control();
    const double low = get_adjustment()->get_lower();
    const double high = get_adjustment()->get_upper();
    value = std::clamp(value, low, high);
    const double divisions = control.number("divisions", 0);
    if (divisions >= 1) {
        // From 0 to 10 with 4 divisions a step is 2.5, so 6 lies 2.4 steps up, rounds to 2 and
        // becomes 5.
        const double step = (high - low) / std::floor(divisions);
        value = low + std::round((value - low) / step) * step;
    }
    return std::clamp(value, low, high);
}

void SliderControl::update() {
    const auto& control = subscription_.control();
    double low = control.number("min", 0);
    double high = control.number("max", 1);
    // An empty or reversed range becomes one unit wide: min 5 and max 3 give 5 to 6. This keeps
    // the step in snapped() from being zero.
    if (!(high > low)) high = low + 1;
    set_range(low, high);
    const double divisions = control.number("divisions", 0);
    const double step = divisions >= 1 ? (high - low) / std::floor(divisions) : (high - low) / 100;
    set_increments(step, step);
    set_value(snapped(control.number("value", low)));
}

}  // namespace corvane::client::controls
