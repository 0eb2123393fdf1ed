/*
 * Shows the tabs as titled pages of a GTK stack and keeps the visible page and the program's
 * selection in step. Placed widgets become pages in the order given, and a page's place in that
 * list is the index that goes out in "change" and comes in as "selected_index". Changes of the
 * description and new children both end in showSelected. The showing_ flag is up whenever this
 * code itself alters the stack, so the stack's own notifications are not taken for the user's.
 */
#include "tabs_control.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "platform/client/window/layout_wrapper.h"

namespace corvane::client::controls {
namespace {

// The Tab inside a placed widget (the layout wrapper around it).
TabControl* tabOf(Gtk::Widget* widget) {
    if (auto* tab = dynamic_cast<TabControl*>(widget)) return tab;
    if (auto* wrapper = dynamic_cast<LayoutWrapper*>(widget))
        return dynamic_cast<TabControl*>(wrapper->content());
    return nullptr;
}

}  // namespace

TabControl::TabControl(std::shared_ptr<ControlDescription> control)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      subscription_(std::move(control), [this] { update(); }) {
    set_vexpand(true);
}

void TabControl::placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) {
    if (slot == "content") placeWidgets(*this, children);
}

void TabControl::update() {
    // The title lives on the stack page that holds this tab's wrapper.
    Gtk::Widget* placed = get_parent();
    // A tab that is not placed yet has no page to title; TabsControl reads its label when it adds
    // the page.
    if (placed == nullptr || placed->get_parent() == nullptr) return;
    GtkWidget* stack = placed->get_parent()->gobj();
    if (!GTK_IS_STACK(stack)) return;
    if (GtkStackPage* page = gtk_stack_get_page(GTK_STACK(stack), placed->gobj()))
        gtk_stack_page_set_title(page, label().c_str());
}

TabsControl::TabsControl(std::shared_ptr<ControlDescription> control)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      subscription_(std::move(control), [this] { update(); }) {
    switcher_.set_stack(stack_);
    switcher_.set_halign(Gtk::Align::START);
    append(switcher_);
    append(stack_);
    stack_.set_vexpand(true);
    // A stack also changes its visible child by itself when pages are added or removed, hence the
    // check of showing_.
    stack_.property_visible_child().signal_changed().connect([this] {
        if (showing_) return;
        const auto found = std::find(pages_.begin(), pages_.end(), stack_.get_visible_child());
        if (found != pages_.end())
            subscription_.control().triggerEvent("change", found - pages_.begin());
    });
    update();
}

TabsControl::~TabsControl() {
    // The page owns the tabs' widgets; the stack only held them.
    showing_ = true;
    for (Gtk::Widget* page : pages_) {
        if (page->get_parent() == &stack_) stack_.remove(*page);
    }
}

void TabsControl::placeChildren(const std::string& slot,
                                const std::vector<Gtk::Widget*>& children) {
    if (slot != "tabs" || children == pages_) return;
    showing_ = true;
    for (Gtk::Widget* page : pages_) {
        // A page may have moved to another parent meanwhile, and then it is no longer the stack's
        // to remove.
        if (page->get_parent() == &stack_) stack_.remove(*page);
    }
    pages_ = children;
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        Gtk::Widget* page = pages_[index];
        // GTK accepts a widget into the stack only when it has no parent.
        if (page->get_parent() != nullptr) gtk_widget_unparent(page->gobj());
        const TabControl* tab = tabOf(page);
        stack_.add(*page, "tab" + std::to_string(index), tab != nullptr ? tab->label() : "");
    }
    showing_ = false;
    showSelected();
}

void TabsControl::update() { showSelected(); }

void TabsControl::showSelected() {
    if (pages_.empty()) return;
    const double index = subscription_.control().number("selected_index", 0);
    // Anything outside the list, NaN included, selects the first page, and a fraction is cut: of
    // three pages, 1.9 shows the second and 3 the first.
    const auto chosen = index >= 0 && index < static_cast<double>(pages_.size())
                            ? static_cast<std::size_t>(index)
                            : 0;
    showing_ = true;
    stack_.set_visible_child(*pages_[chosen]);
    showing_ = false;
}

}  // namespace corvane::client::controls
