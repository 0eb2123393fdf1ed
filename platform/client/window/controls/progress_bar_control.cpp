/*
 * Shows a fraction while the description has a value and otherwise pulses on a 100 ms timer, with
 * update() switching between the two.
 */
#include "progress_bar_control.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace corvane::client::controls {

ProgressBarControl::ProgressBarControl(std::shared_ptr<ControlDescription> control,
                                       ClientContext& context)
    : subscription_(std::move(control), [this] { update(); }), loop_(context.loop) {
    set_valign(Gtk::Align::CENTER);
    update();
}

ProgressBarControl::~ProgressBarControl() {
    // The timer's callback uses this bar, so it is cancelled before the bar goes.
    if (pulse_) pulse_->cancel();
}

void ProgressBarControl::update() {
    const auto value = subscription_.control().number("value");
    if (value) {
        if (pulse_) std::exchange(pulse_, nullptr)->cancel();
        set_fraction(std::clamp(*value, 0.0, 1.0));
        return;
    }
    // Repeated updates without a value keep the timer that is already running.
    if (!pulse_)
        pulse_ = loop_.startPeriodicTimer(std::chrono::milliseconds(100), [this] { pulse(); });
}

}  // namespace corvane::client::controls
