/*
 * Lays out, pads and paints a single child widget. update() turns the description into alignment_,
 * padding_ and background_, then queues a new layout and drawing, in which GTK calls the measure,
 * allocate and snapshot functions that read these fields. The child itself is not stored:
 * placeChildren() hands it to placeWidgets(), and the layout functions take whatever
 * get_first_child() returns.
 */
#include "container_control.h"

#include <gdkmm/rgba.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "platform/engine/window/child_widgets.h"

namespace corvane::client::controls {
namespace {

// Gives the shares of the free room that go left of and above the content, so "bottom_center" is
// half the spare width and all the spare height. An unknown name gives nullopt, the same as no
// alignment.
std::optional<std::pair<double, double>> alignmentNamed(const std::string& name) {
    static const std::map<std::string, std::pair<double, double>> fractions = {
        {"top_left", {0, 0}},      {"top_center", {0.5, 0}},    {"top_right", {1, 0}},
        {"center_left", {0, 0.5}}, {"center", {0.5, 0.5}},      {"center_right", {1, 0.5}},
        {"bottom_left", {0, 1}},   {"bottom_center", {0.5, 1}}, {"bottom_right", {1, 1}},
    };
    auto found = fractions.find(name);
    if (found == fractions.end()) return std::nullopt;
    return found->second;
}

}  // namespace

ContainerControl::ContainerControl(std::shared_ptr<ControlDescription> control)
    : Glib::ObjectBase("CorvaneContainer"),
      subscription_(std::move(control), [this] { update(); }) {
    engine::unparentChildrenOnDestroy(*this);
    update();
}

// GTK expects a widget's children to be unparented before the widget is finalized.
ContainerControl::~ContainerControl() { engine::unparentChildren(*this); }

void ContainerControl::update() {
    const auto& control = subscription_.control();
    // Cleared first, so that an alignment the program removes or misspells does not leave the
    // earlier one in force.
    alignment_.reset();
    if (const auto fractions = alignmentNamed(control.text("alignment"))) {
        alignment_ = Alignment{fractions->first, fractions->second};
    }
    const double padding = control.number("padding", 0);
    // Negative padding counts as none, and fractions round to whole pixels: 7.5 becomes 8.
    padding_ = padding > 0 ? static_cast<int>(std::lround(padding)) : 0;
    background_ = control.colour("bgcolor");
    queue_resize();
    queue_draw();
}

void ContainerControl::placeChildren(const std::string& slot,
                                     const std::vector<Gtk::Widget*>& children) {
    if (slot != "content") return;
    // One content at most; a longer list shows its first.
    std::vector<Gtk::Widget*> content(children.begin(),
                                      children.begin() + std::min<std::size_t>(children.size(), 1));
    placeWidgets(*this, content);
    queue_resize();
}

// Passes on the child's mode, so that content whose height depends on its width, such as wrapped
// text, is still measured that way through the container.
Gtk::SizeRequestMode ContainerControl::get_request_mode_vfunc() const {
    const auto* child = get_first_child();
    return child != nullptr ? child->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ContainerControl::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                     int& natural, int& minimumBaseline,
                                     int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    // With no child, or a hidden one, the padding on both sides is the whole size.
    minimum = natural = 2 * padding_;
    const auto* child = get_first_child();
    if (child == nullptr || !child->should_layout()) return;
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = -1;
    // forSize includes the padding, so the child is asked about what remains: 200 with a padding
    // of 10 becomes 180. Zero or less is passed as -1, meaning no limit.
    child->measure(orientation, forSize > 0 ? std::max(0, forSize - 2 * padding_) : -1,
                   childMinimum, childNatural, ignored, ignored);
    minimum += childMinimum;
    natural += childNatural;
}

void ContainerControl::size_allocate_vfunc(int width, int height, int baseline) {
    auto* child = get_first_child();
    if (child == nullptr || !child->should_layout()) return;
    const int roomWidth = std::max(0, width - 2 * padding_);
    const int roomHeight = std::max(0, height - 2 * padding_);
    int minimum = 0;
    int natural = 0;
    int ignored = -1;
    // The width is settled first because the height is then measured for it. Each takes the
    // natural size up to the room available, but never less than the child's minimum.
    child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    const int childWidth = std::max(minimum, std::min(natural, roomWidth));
    child->measure(Gtk::Orientation::VERTICAL, childWidth, minimum, natural, ignored, ignored);
    const int childHeight = std::max(minimum, std::min(natural, roomHeight));
    const Alignment place = alignment_.value_or(Alignment{0, 0});
    // For a width of 300, a padding of 10 and a centred child 100 wide, the room is 280 and x is
    // 10 + 180 * 0.5 = 100.
    const int x = padding_ + static_cast<int>(std::lround((roomWidth - childWidth) * place.x));
    const int y = padding_ + static_cast<int>(std::lround((roomHeight - childHeight) * place.y));
    // A child whose minimum exceeds the room makes the free room negative, which would pull a
    // centred or right-aligned child over the leading padding; the lower bound makes it overflow
    // at the far side instead.
    child->size_allocate(
        Gtk::Allocation(std::max(padding_, x), std::max(padding_, y), childWidth, childHeight),
        baseline);
}

void ContainerControl::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (background_) {
        Gdk::RGBA colour;
        colour.set_rgba(background_->red, background_->green, background_->blue,
                        background_->alpha);
        snapshot->append_color(colour, Gdk::Rectangle(0, 0, get_width(), get_height()));
    }
    if (auto* child = get_first_child()) snapshot_child(*child, snapshot);
}

}  // namespace corvane::client::controls
