/*
 * Wraps a control's widget in a parent that applies the layout properties common to controls:
 * visibility, disabling, fixed width and height, and expansion. A change of the description runs
 * update, whose queued resize makes GTK measure and allocate again; the size functions then read
 * the properties afresh, so no sizes are stored here. A containing FlexBox asks for the weight and
 * cross filling during its own layout.
 */
#include "layout_wrapper.h"

#include <gtkmm/object.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/window/child_widgets.h"

namespace corvane::client {
namespace {

std::optional<int> fixedSize(const ControlDescription& control, const char* name) {
    const auto size = control.number(name);
    // Zero is a valid fixed size; only absent and negative values leave the size to the content.
    if (!size || *size < 0) return std::nullopt;
    return static_cast<int>(std::lround(*size));
}

}  // namespace

LayoutWrapper::LayoutWrapper(std::shared_ptr<ControlDescription> control, Gtk::Widget& content)
    : Glib::ObjectBase("CorvaneLayoutWrapper"), control_(std::move(control)) {
    content.set_parent(*this);
    engine::unparentChildrenOnDestroy(*this);
    set_overflow(Gtk::Overflow::HIDDEN);
    // The listener captures this wrapper, so the destructor has to remove it. The direct call
    // after it applies the properties' present values.
    changeListener_ = control_->addChangeListener([this] { update(); });
    update();
}

LayoutWrapper::~LayoutWrapper() {
    control_->removeChangeListener(changeListener_);
    engine::unparentChildren(*this);
}

void LayoutWrapper::update() {
    set_visible(control_->boolean("visible", true));
    set_sensitive(!control_->boolean("disabled", false));
    queue_resize();
}

double LayoutWrapper::expandWeight() const {
    const auto* expand = control_->property("expand");
    if (expand == nullptr) return 0;
    if (expand->is_boolean()) return expand->get<bool>() ? 1 : 0;
    if (expand->is_number()) {
        const double weight = expand->get<double>();
        // True weighs as much as 1; zero, negative and non-finite numbers do not expand, which
        // keeps FlexBox's sum of weights usable as a divisor.
        return std::isfinite(weight) && weight > 0 ? weight : 0;
    }
    return 0;
}

bool LayoutWrapper::fillsCrossAxis() const {
    // The content takes part by also deriving from FillsCrossAxis; for other widgets the cast
    // gives null.
    const auto* declared = dynamic_cast<const FillsCrossAxis*>(get_first_child());
    return declared != nullptr && declared->fillsCrossAxis();
}

Gtk::SizeRequestMode LayoutWrapper::get_request_mode_vfunc() const {
    const auto* content = get_first_child();
    return content != nullptr ? content->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void LayoutWrapper::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                  int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    const auto* content = get_first_child();
    if (content == nullptr) return;
    const auto fixed =
        fixedSize(*control_, orientation == Gtk::Orientation::HORIZONTAL ? "width" : "height");
    if (fixed) {
        // Minimum and natural are equal, so a parent short of room cannot shrink the wrapper on
        // this axis.
        minimum = natural = *fixed;
        return;
    }
    // A fixed size on the other axis replaces the one offered: with a width of 200, the height is
    // measured for 200 whatever the parent asks.
    const auto across =
        fixedSize(*control_, orientation == Gtk::Orientation::HORIZONTAL ? "height" : "width");
    int ignoredMinimumBaseline = -1;
    int ignoredNaturalBaseline = -1;
    content->measure(orientation, across.value_or(forSize), minimum, natural,
                     ignoredMinimumBaseline, ignoredNaturalBaseline);
}

void LayoutWrapper::size_allocate_vfunc(int width, int height, int baseline) {
    // The content's own minimum wins over a smaller fixed size, as GTK
    // requires; it is clipped to the wrapper.
    auto* content = get_first_child();
    if (content == nullptr) return;
    int minimumWidth = 0;
    int naturalWidth = 0;
    int minimumHeight = 0;
    int naturalHeight = 0;
    int ignored = -1;
    // Width comes first because the height is then measured for it. Content with a minimum of 140
    // in a wrapper of 100 is laid out at 140, and the hidden overflow cuts off the last 40.
    content->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, naturalWidth, ignored,
                     ignored);
    const int contentWidth = std::max(width, minimumWidth);
    content->measure(Gtk::Orientation::VERTICAL, contentWidth, minimumHeight, naturalHeight,
                     ignored, ignored);
    content->size_allocate(Gtk::Allocation(0, 0, contentWidth, std::max(height, minimumHeight)),
                           baseline);
}

Gtk::Widget* wrapControl(std::shared_ptr<ControlDescription> control, Gtk::Widget* content) {
    // A managed widget belongs to the parent it is later put into, so the caller does not delete
    // it.
    return Gtk::make_managed<LayoutWrapper>(std::move(control), *content);
}

}  // namespace corvane::client
