/*
 * Draws a dialog card over a dimmed page and reports when the user dismisses it. Whether it shows
 * depends on the control's `open` value and on a local flag set by dismiss(); changes of the
 * control run update(), while a click beside the card or Escape runs dismiss(). The page hands its
 * widgets in through placeChildren, and they are released again before the card goes.
 */
#include "alert_dialog_control.h"

#include <gdkmm/rgba.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "platform/engine/window/child_widgets.h"

namespace corvane::client::controls {
namespace {

// The card never grows wider than this, in logical pixels.
constexpr int kMaxCardWidth = 560;

}  // namespace

AlertDialogControl::AlertDialogControl(std::shared_ptr<ControlDescription> control)
    : Glib::ObjectBase("CorvaneAlertDialog"),
      subscription_(std::move(control), [this] { update(); }),
      card_(Gtk::Orientation::VERTICAL, 16),
      titleArea_(Gtk::Orientation::VERTICAL),
      contentArea_(Gtk::Orientation::VERTICAL),
      actionsArea_(Gtk::Orientation::HORIZONTAL, 8) {
    card_.add_css_class("background");
    card_.add_css_class("card");
    card_.set_margin(0);
    for (auto* area : {&titleArea_, &contentArea_, &actionsArea_}) card_.append(*area);
    titleArea_.set_margin_top(24);
    titleArea_.set_margin_start(24);
    titleArea_.set_margin_end(24);
    contentArea_.set_margin_start(24);
    contentArea_.set_margin_end(24);
    actionsArea_.set_halign(Gtk::Align::END);
    actionsArea_.set_margin_end(24);
    actionsArea_.set_margin_bottom(24);
    card_.set_parent(*this);
    // The destructor releases the children as well; whichever runs first empties the areas.
    signal_destroy().connect([this] { releaseChildren(); });

    // The gesture gives positions relative to the dialog, but contains() wants them relative to
    // the card. With the card at x 120, a click at x 300 is tested as 180.
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double x, double y) {
        // Only a click beside the card dismisses.
        if (card_.contains(x - card_.get_allocation().get_x(), y - card_.get_allocation().get_y()))
            return;
        if (!subscription_.control().boolean("modal", false)) dismiss();
    });
    add_controller(click);
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the dialog sees Escape before a focused child, such as a text field,
    // can use it up.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape || !showing() ||
                subscription_.control().boolean("modal", false))
                return false;
            dismiss();
            return true;
        },
        false);
    add_controller(keys);
    update();
}

AlertDialogControl::~AlertDialogControl() { releaseChildren(); }

void AlertDialogControl::releaseChildren() {
    // The areas hold the page's widgets, which outlive this dialog.
    for (auto* area : {&titleArea_, &contentArea_, &actionsArea_}) engine::unparentChildren(*area);
    engine::unparentChildren(*this);
}

bool AlertDialogControl::showing() const {
    return subscription_.control().boolean("open", false) && !dismissedHere_;
}

// After a dismissal the dialog stays hidden while `open` is still true. Only an update with `open`
// false clears the flag, so the next true shows it again.
void AlertDialogControl::update() {
    if (!subscription_.control().boolean("open", false)) dismissedHere_ = false;
    set_visible(showing());
    set_focusable(showing());
    // Comes last, since a hidden or unfocusable widget cannot take the focus. Keys reach the
    // handler above only while the focus is in the dialog.
    if (showing()) grab_focus();
}

// Hides at once, without waiting for the program. The check allows one event per opening, and the
// flag is set before the event so that an update caused by it keeps the dialog hidden.
void AlertDialogControl::dismiss() {
    if (!showing()) return;
    dismissedHere_ = true;
    set_visible(false);
    subscription_.control().triggerEvent("dismiss");
}

// Title and content take the first widget only; the min() lets an empty list through, which clears
// the area. Other slot names are ignored.
void AlertDialogControl::placeChildren(const std::string& slot,
                                       const std::vector<Gtk::Widget*>& children) {
    if (slot == "title")
        placeWidgets(titleArea_, {children.begin(),
                                  children.begin() + std::min<std::size_t>(children.size(), 1)});
    if (slot == "content")
        placeWidgets(contentArea_, {children.begin(),
                                    children.begin() + std::min<std::size_t>(children.size(), 1)});
    if (slot == "actions") placeWidgets(actionsArea_, children);
}

void AlertDialogControl::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                       int& natural, int& minimumBaseline,
                                       int& naturalBaseline) const {
    // -1 tells GTK that there is no baseline.
    minimumBaseline = naturalBaseline = -1;
    int ignored = -1;
    card_.measure(orientation, forSize, minimum, natural, ignored, ignored);
}

void AlertDialogControl::size_allocate_vfunc(int width, int height, int baseline) {
    int minimum = 0;
    int natural = 0;
    int ignored = -1;
    card_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    // Leaves 24 pixels on each side where it can. With width 800 and a natural 700, the least of
    // 700, 752 and 560 gives 560, placed at x 120. The card's minimum wins over all three limits.
    const int cardWidth = std::max(minimum, std::min({natural, width - 48, kMaxCardWidth}));
    // Measured for the chosen width, because wrapped text grows taller as the card narrows.
    card_.measure(Gtk::Orientation::VERTICAL, cardWidth, minimum, natural, ignored, ignored);
    const int cardHeight = std::max(minimum, std::min(natural, height - 48));
    card_.size_allocate(
        Gtk::Allocation((width - cardWidth) / 2, (height - cardHeight) / 2, cardWidth, cardHeight),
        baseline);
}

void AlertDialogControl::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The scrim: the page below shows, dimmed.
    Gdk::RGBA scrim;
    scrim.set_rgba(0, 0, 0, 0.4);
    // Painted before the card, which would otherwise be dimmed too.
    snapshot->append_color(scrim, Gdk::Rectangle(0, 0, get_width(), get_height()));
    // This override replaces GTK's own drawing of children, so the card would not appear without
    // this call.
    snapshot_child(card_, snapshot);
}

}  // namespace corvane::client::controls
