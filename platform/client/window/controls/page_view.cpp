/*
 * Shows the page as an overlay, with a scrolled column for the controls and a layer above it for
 * the dialogs. The subscription is given update() as its callback, and placeChildren() hands each
 * slot's widgets to the column or the layer. GTK's layout pass reaches size_allocate_vfunc(),
 * which posts a changed size to the event loop as an event. That post can run after the page is
 * gone, so it checks the lifetime flag first.
 */
#include "page_view.h"

#include <gtkmm/window.h>

#include <algorithm>

#include "platform/client/page_methods.h"
#include "platform/engine/window/child_widgets.h"

namespace corvane::client::controls {
namespace {

// Holds the dialogs. It covers the page but is never picked itself, so a
// click lands on the page wherever no dialog is.
class DialogLayer : public Gtk::Widget {
  public:
    DialogLayer() : Glib::ObjectBase("CorvaneDialogLayer") {
        engine::unparentChildrenOnDestroy(*this);
    }
    ~DialogLayer() override { engine::unparentChildren(*this); }

  protected:
    // GTK tries the children before it asks this, so a dialog still gets its own clicks.
    bool contains_vfunc(double, double) const override { return false; }

    // Asks for no room, so a dialog cannot make the page larger; -1 tells GTK that there is no
    // baseline.
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }

    void size_allocate_vfunc(int width, int height, int baseline) override {
        // Alert dialogs cover the page; snack bars keep their natural size
        // and sit where their alignment puts them.
        for (auto* child = get_first_child(); child != nullptr; child = child->get_next_sibling()) {
            // False for hidden children and for those with a surface of their own, such as
            // popovers, which must not be placed here.
            if (!child->should_layout()) continue;
            int minimum = 0;
            int natural = 0;
            int ignored = -1;
            child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            // The inner max keeps clamp's upper bound from falling below its lower one. With
            // minimum 200 and natural 500, a width of 400 gives 400 and a width of 150 gives 200.
            const int childWidth = std::clamp(natural, minimum, std::max(minimum, width));
            child->measure(Gtk::Orientation::VERTICAL, childWidth, minimum, natural, ignored,
                           ignored);
            const int childHeight = std::clamp(natural, minimum, std::max(minimum, height));
            const bool coversPage = child->get_valign() != Gtk::Align::END;
            if (coversPage) {
                child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
            } else {
                // In an 800 by 600 layer, a 300 by 50 child with a bottom margin of 12 is placed
                // at x 250, y 538.
                const int margin = child->get_margin_bottom();
                child->size_allocate(
                    Gtk::Allocation((width - childWidth) / 2, height - childHeight - margin,
                                    childWidth, childHeight),
                    baseline);
            }
        }
    }
};

}  // namespace

PageView::PageView(std::shared_ptr<ControlDescription> control, ClientContext& context)
    : subscription_(std::move(control), [this] { update(); }),
      loop_(context.loop),
      column_(Gtk::Orientation::VERTICAL),
      dialogLayer_(std::make_unique<DialogLayer>()) {
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(column_);
    set_child(scroller_);
    add_overlay(*dialogLayer_);
    set_hexpand(true);
    set_vexpand(true);
    methods_ = subscription_.control().addInvokeMethodListener(pageMethods(context.plugins));
    // The constructor's own update() finds no window yet, so the title is set again once the page
    // is on screen.
    signal_map().connect([this] { update(); });
    update();
}

PageView::~PageView() {
    // The description is shared and may outlive the page, so the listener must not stay behind.
    subscription_.control().removeInvokeMethodListener(methods_);
    lifetime_.lower();
    // The page's widgets outlive the page view.
    engine::unparentChildren(column_);
    engine::unparentChildren(*dialogLayer_);
}

void PageView::update() {
    column_.setLayout(FlexBox::MainAlignment::start, FlexBox::CrossAlignment::start, 10);
    const auto title = subscription_.control().text("title");
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root());
        window != nullptr && !title.empty()) {
        window->set_title(title);
    }
}

void PageView::placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) {
    if (slot == "controls") placeWidgets(column_, children);
    if (slot == "dialogs") placeWidgets(*dialogLayer_, children);
}

void PageView::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Overlay::size_allocate_vfunc(width, height, baseline);
    const std::pair<int, int> size{width, height};
    // Layout often repeats with the same size. The optional starts empty and so differs from the
    // first size, which is therefore reported.
    if (reportedSize_ == size) return;
    reportedSize_ = size;
    // Sent from the loop, not from inside GTK's layout pass.
    loop_.post([this, owner = lifetime_.watch(), size] {
        if (!owner.alive()) return;
        subscription_.control().triggerEvent("resize",
                                             {{"width", size.first}, {"height", size.second}});
    });
}

}  // namespace corvane::client::controls
