/*
 * Measures and places children along one axis for GTK's two-step layout. When asked for a size, it
 * adds up the children along the main axis and takes the largest across. When given a size, it
 * fixes each child's cross size, measures its main size for that, then hands out spare room or
 * takes back what is lacking. What is still free goes to the main-axis alignment. Expand weights
 * and cross filling are read from the LayoutWrapper around a child; other widgets count as weight
 * 0 and not filling.
 */
#include "flex_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "layout_wrapper.h"
#include "platform/engine/window/child_widgets.h"

namespace corvane::client {
namespace {

Gtk::Orientation across(Gtk::Orientation orientation) {
    return orientation == Gtk::Orientation::HORIZONTAL ? Gtk::Orientation::VERTICAL
                                                       : Gtk::Orientation::HORIZONTAL;
}

struct Measured {
    int minimum = 0;
    int natural = 0;
};

// A forSize of -1 asks for the size with no limit on the other axis. Baselines are dropped, as the
// layout does not align by them.
Measured measureChild(const Gtk::Widget& child, Gtk::Orientation orientation, int forSize) {
    Measured size;
    int ignored = -1;
    child.measure(orientation, forSize, size.minimum, size.natural, ignored, ignored);
    return size;
}

std::vector<Gtk::Widget*> laidOutChildren(const Gtk::Widget& parent) {
    std::vector<Gtk::Widget*> children;
    // The const is cast away because a const parent yields const children, and size_allocate needs
    // mutable ones.
    for (auto* child = const_cast<Gtk::Widget&>(parent).get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        if (child->should_layout()) children.push_back(child);
    }
    return children;
}

double weightOf(Gtk::Widget& child) {
    auto* wrapper = dynamic_cast<LayoutWrapper*>(&child);
    return wrapper != nullptr ? wrapper->expandWeight() : 0;
}

bool fillsAcross(Gtk::Widget& child) {
    auto* wrapper = dynamic_cast<LayoutWrapper*>(&child);
    return wrapper != nullptr && wrapper->fillsCrossAxis();
}

}  // namespace

FlexBox::FlexBox(Gtk::Orientation orientation)
    : Glib::ObjectBase("CorvaneFlexBox"), orientation_(orientation) {
    // GTK complains about a widget that is finalized with children still attached, so they are
    // detached both on destroy and in the destructor.
    engine::unparentChildrenOnDestroy(*this);
}

FlexBox::~FlexBox() { engine::unparentChildren(*this); }

void FlexBox::setLayout(MainAlignment main, CrossAlignment cross, double spacing) {
    mainAlignment_ = main;
    crossAlignment_ = cross;
    // NaN and infinity are sorted out before lround, whose result for them is unspecified; they
    // and negative values give 0, while 7.6 gives 8.
    spacing_ = std::isfinite(spacing) && spacing > 0 ? static_cast<int>(std::lround(spacing)) : 0;
    queue_resize();
}

FlexBox::MainAlignment FlexBox::mainAlignmentNamed(const std::string& name) {
    if (name == "center") return MainAlignment::center;
    if (name == "end") return MainAlignment::end;
    if (name == "space_between") return MainAlignment::spaceBetween;
    if (name == "space_around") return MainAlignment::spaceAround;
    if (name == "space_evenly") return MainAlignment::spaceEvenly;
    // Unknown and empty names fall back to the start, here and for the cross axis.
    return MainAlignment::start;
}

FlexBox::CrossAlignment FlexBox::crossAlignmentNamed(const std::string& name) {
    if (name == "center") return CrossAlignment::center;
    if (name == "end") return CrossAlignment::end;
    if (name == "stretch") return CrossAlignment::stretch;
    return CrossAlignment::start;
}

Gtk::SizeRequestMode FlexBox::get_request_mode_vfunc() const {
    // A column's height depends on its width, as with wrapping text; a row is the same with the
    // axes swapped.
    return orientation_ == Gtk::Orientation::VERTICAL ? Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH
                                                      : Gtk::SizeRequestMode::WIDTH_FOR_HEIGHT;
}

void FlexBox::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                            int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    const auto children = laidOutChildren(*this);
    if (orientation == orientation_) {
        // Along the main axis: the children one after another. `forSize` is
        // the cross size every child gets.
        for (auto* child : children) {
            const auto size = measureChild(*child, orientation, forSize);
            minimum += size.minimum;
            natural += size.natural;
        }
        // Gaps lie only between children: three children with a spacing of 10 add 20.
        const int gaps = children.empty() ? 0 : spacing_ * static_cast<int>(children.size() - 1);
        minimum += gaps;
        natural += gaps;
        return;
    }
    // Across: the largest child.
    for (auto* child : children) {
        // The cross size is asked for without regard to forSize, because how the main size will be
        // split among the children is not settled here.
        const auto size = measureChild(*child, orientation, -1);
        minimum = std::max(minimum, size.minimum);
        natural = std::max(natural, size.natural);
    }
}

void FlexBox::size_allocate_vfunc(int width, int height, int baseline) {
    const auto children = laidOutChildren(*this);
    if (children.empty()) return;
    const bool vertical = orientation_ == Gtk::Orientation::VERTICAL;
    const int mainSize = vertical ? height : width;
    const int crossSize = vertical ? width : height;
    const int count = static_cast<int>(children.size());

    // Cross sizes first: a wrapping text's height depends on its width.
    std::vector<int> crossSizes;
    std::vector<Measured> mainSizes;
    for (auto* child : children) {
        const auto acrossSize = measureChild(*child, across(orientation_), -1);
        const bool fill = crossAlignment_ == CrossAlignment::stretch || fillsAcross(*child);
        // A child that does not fill gets its natural size, up to the room there is, but never
        // less than its minimum. With 200 pixels across, a natural 320 becomes 200, yet a minimum
        // of 240 stays 240 and overflows.
        const int size = fill ? crossSize : std::min(crossSize, acrossSize.natural);
        crossSizes.push_back(std::max(size, acrossSize.minimum));
        mainSizes.push_back(measureChild(*child, orientation_, crossSizes.back()));
    }

    std::vector<int> sizes;
    int used = spacing_ * (count - 1);
    for (const auto& size : mainSizes) used += size.natural;
    // Negative when the natural sizes and gaps need more than the room given.
    int free = mainSize - used;
    double totalWeight = 0;
    for (auto* child : children) totalWeight += weightOf(*child);

    for (const auto& size : mainSizes) sizes.push_back(size.natural);
    if (free > 0 && totalWeight > 0) {
        // Expanding children share all the free space by weight.
        int handedOut = 0;
        int lastExpanding = -1;
        for (int index = 0; index < count; ++index) {
            const double weight = weightOf(*children[index]);
            if (weight <= 0) continue;
            // Shares are rounded down and the last expanding child gets the rest, so the sizes
            // fill the room exactly: 100 pixels over three equal weights become 33, 33 and 34. As
            // the total weight is positive, there is at least one such child.
            const int share = static_cast<int>(std::floor(free * weight / totalWeight));
            sizes[index] += share;
            handedOut += share;
            lastExpanding = index;
        }
        sizes[lastExpanding] += free - handedOut;
        free = 0;
    } else if (free < 0) {
        // Too little room: shrink toward the minimums, in proportion to
        // what each child can give; below that the children overflow.
        int shrinkable = 0;
        // Example: naturals 100 and 50 with minimums 40 and 30 can give 60 and 20. If 30 pixels
        // are lacking, integer division takes 22 and 7, and the loop after it takes the last pixel
        // from the first child, leaving 77 and 43.
        for (const auto& size : mainSizes) shrinkable += size.natural - size.minimum;
        const int shortfall = std::min(-free, shrinkable);
        int taken = 0;
        // The test of shrinkable also keeps the division from dividing by zero when all children
        // are at their minimums.
        for (int index = 0; index < count && shrinkable > 0; ++index) {
            const int give =
                (mainSizes[index].natural - mainSizes[index].minimum) * shortfall / shrinkable;
            sizes[index] -= give;
            taken += give;
        }
        // One pass is enough: rounding down loses less than a pixel per child, and a child whose
        // share was rounded still lies above its minimum.
        for (int index = 0; index < count && taken < shortfall; ++index) {
            if (sizes[index] > mainSizes[index].minimum) {
                --sizes[index];
                ++taken;
            }
        }
        free = 0;
    }

    // Free space is zero or more from here on, and above zero only if nothing expands. With 60
    // free pixels, three children and a spacing of 10, spaceBetween gives a gap of 40, spaceAround
    // starts at 10 with a gap of 30, and spaceEvenly starts at 15 with a gap of 25.
    double position = 0;
    double gap = spacing_;
    switch (mainAlignment_) {
        case MainAlignment::start:
            break;
        case MainAlignment::center:
            position = free / 2.0;
            break;
        case MainAlignment::end:
            position = free;
            break;
        case MainAlignment::spaceBetween:
            // A single child has no gap to widen and stays at the start.
            if (count > 1) gap += static_cast<double>(free) / (count - 1);
            break;
        case MainAlignment::spaceAround:
            position = free / (2.0 * count);
            gap += static_cast<double>(free) / count;
            break;
        case MainAlignment::spaceEvenly:
            position = free / (count + 1.0);
            gap += free / (count + 1.0);
            break;
    }

    for (int index = 0; index < count; ++index) {
        const int size = sizes[index];
        const int crossExtent = crossSizes[index];
        int crossPosition = 0;
        // A child wider than the room gets a negative offset: 140 in 100 starts at -20 when
        // centred and at -40 at the end.
        if (crossAlignment_ == CrossAlignment::center)
            crossPosition = (crossSize - crossExtent) / 2;
        if (crossAlignment_ == CrossAlignment::end) crossPosition = crossSize - crossExtent;
        // Only the placed value is rounded; the running position keeps its fraction, so rounding
        // errors do not add up along the row.
        const int mainPosition = static_cast<int>(std::lround(position));
        const Gtk::Allocation allocation =
            vertical ? Gtk::Allocation(crossPosition, mainPosition, crossExtent, size)
                     : Gtk::Allocation(mainPosition, crossPosition, size, crossExtent);
        children[index]->size_allocate(allocation, vertical ? -1 : baseline);
        position += size + gap;
    }
}

}  // namespace corvane::client
