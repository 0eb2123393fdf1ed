/*
 * Shows a bar that follows "open" until it is closed from its own side. update() shows or hides it
 * and starts the timer; the timer and the action button both end in close(). That sets
 * closedHere_, so a description that still says open does not bring the bar back.
 */
#include "snack_bar_control.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/engine/window/child_widgets.h"

namespace corvane::client::controls {
namespace {

constexpr double kDefaultDurationMs = 4000;
// Longer than anyone waits, short enough to convert safely.
constexpr double kLongestDurationMs = 1e12;

}  // namespace

SnackBarControl::SnackBarControl(std::shared_ptr<ControlDescription> control,
                                 ClientContext& context)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12),
      subscription_(std::move(control), [this] { update(); }),
      loop_(context.loop),
      contentArea_(Gtk::Orientation::VERTICAL) {
    add_css_class("osd");
    add_css_class("toolbar");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::END);
    set_margin(12);
    contentArea_.set_hexpand(true);
    contentArea_.set_valign(Gtk::Align::CENTER);
    append(contentArea_);
    actionButton_.add_css_class("flat");
    actionButton_.signal_clicked().connect([this] {
        subscription_.control().triggerEvent("action");
        close();
    });
    append(actionButton_);
    update();
}

SnackBarControl::~SnackBarControl() {
    if (timeout_) timeout_->cancel();
    engine::unparentChildren(contentArea_);
}

bool SnackBarControl::showing() const {
    return subscription_.control().boolean("open", false) && !closedHere_;
}

void SnackBarControl::update() {
    const auto& control = subscription_.control();
    // Must come before showing() is asked, which reads this flag.
    if (!control.boolean("open", false)) closedHere_ = false;
    const auto action = control.text("action");
    actionButton_.set_label(action);
    actionButton_.set_visible(!action.empty());
    const bool wasVisible = get_visible();
    set_visible(showing());
    if (!showing()) {
        if (timeout_) std::exchange(timeout_, nullptr)->cancel();
        return;
    }
    // A bar already up keeps its running timer, so other changes do not prolong it. GTK 4 widgets
    // start out visible, so a bar that is open from the start is caught by the missing timer
    // instead.
    if (!wasVisible || !timeout_) {
        if (timeout_) timeout_->cancel();
        // A negative duration becomes 0, which closes the bar on the timer's first run.
        const double duration =
            std::clamp(control.number("duration", kDefaultDurationMs), 0.0, kLongestDurationMs);
        timeout_ = loop_.startTimer(std::chrono::milliseconds(static_cast<long long>(duration)),
                                    [this] { close(); });
    }
}

void SnackBarControl::close() {
    // A bar already closed sends no second "dismiss".
    if (!showing()) return;
    // Set before the event goes out, so an update() that it leads to finds the bar closed.
    closedHere_ = true;
    if (timeout_) std::exchange(timeout_, nullptr)->cancel();
    set_visible(false);
    subscription_.control().triggerEvent("dismiss");
}

void SnackBarControl::placeChildren(const std::string& slot,
                                    const std::vector<Gtk::Widget*>& children) {
    if (slot == "content") {
        // Takes the first child at most; the min also covers an empty list.
        placeWidgets(contentArea_, {children.begin(),
                                    children.begin() + std::min<std::size_t>(children.size(), 1)});
    }
}

}  // namespace corvane::client::controls
