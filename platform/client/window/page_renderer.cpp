/*
 * Keeps a map from control id to widget in step with the page model. A patch arrives in
 * pageChanged, which sets removed entries aside, creates widgets for added ids, has new and
 * changed containers place their children, and only then releases the removed widgets. A page
 * added by the patch goes to the output last, once its children have been placed. A new session or
 * a refusal withdraws the page and empties the map.
 */
#include "page_renderer.h"

#include <gtk/gtk.h>
#include <gtkmm/label.h>

#include <set>
#include <utility>

#include "layout_wrapper.h"
#include "platform/engine/debug_print.h"

namespace corvane::client {
namespace {

// An extension may return the container itself or a LayoutWrapper around it, so both are tried; a
// wrapper whose content is gone or shows no other controls gives null.
ControlContainer* containerOf(Gtk::Widget* widget) {
    if (auto* container = dynamic_cast<ControlContainer*>(widget)) return container;
    if (auto* wrapper = dynamic_cast<LayoutWrapper*>(widget))
        return dynamic_cast<ControlContainer*>(wrapper->content());
    return nullptr;
}

// Every slot a container may hold; a slot the description no longer has is
// placed empty.
const std::set<std::string>& knownSlots() {
    static const std::set<std::string> slots = {"controls", "content", "title", "actions",
                                                "dialogs"};
    return slots;
}

}  // namespace

PageRenderer::PageRenderer(Extensions extensions, Output output)
    : extensions_(std::move(extensions)), output_(std::move(output)) {}

PageRenderer::~PageRenderer() { releaseAll(); }

void PageRenderer::sessionStarted(PageModel&) {
    // The output is told first, while the page's widget is still alive.
    output_.showPage(nullptr);
    releaseAll();
}

void PageRenderer::registrationRefused(const std::string& text) {
    output_.showPage(nullptr);
    releaseAll();
    output_.showRefusal(text);
}

Gtk::Widget* PageRenderer::widgetOf(ControlId id) const {
    auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second.widget;
}

PageRenderer::Entry PageRenderer::create(const std::shared_ptr<ControlDescription>& control) {
    const std::string key = std::to_string(control->id());
    Gtk::Widget* widget = nullptr;
    // The first extension to return a widget wins, so the order of extensions_ decides.
    for (const auto& extension : extensions_) {
        widget = extension->createWidget(key, control);
        if (widget != nullptr) break;
    }
    if (widget == nullptr) {
        engine::debugPrint("No extension renders controls of type " + control->type());
        auto* note = Gtk::make_managed<Gtk::Label>("Unknown control: " + control->type());
        note->add_css_class("dim-label");
        widget = wrapControl(control, note);
    }
    // The page keeps its own reference: a widget moved between containers
    // must survive the moment it has no parent.
    g_object_ref_sink(widget->gobj());
    widget->set_name(control->type() + "#" + key);
    return Entry{control, widget, containerOf(widget)};
}

void PageRenderer::place(PageModel& model, const Entry& entry) {
    if (entry.container == nullptr) return;
    for (const auto& slot : knownSlots()) {
        std::vector<Gtk::Widget*> children;
        for (ControlId id : entry.control->children(slot)) {
            auto child = entries_.find(id);
            // Ids without an entry or no longer in the model are left out, and the remaining
            // children keep their order.
            if (child != entries_.end() && model.find(id)) children.push_back(child->second.widget);
        }
        entry.container->placeChildren(slot, children);
    }
}

void PageRenderer::release(Entry& entry) {
    if (entry.widget == nullptr) return;
    if (gtk_widget_get_parent(entry.widget->gobj()) != nullptr)
        gtk_widget_unparent(entry.widget->gobj());
    g_object_unref(entry.widget->gobj());
    // A null widget marks the entry as released, so a second call cannot drop the reference twice.
    entry.widget = nullptr;
}

void PageRenderer::releaseAll() {
    // Containers first let go of their children, then every widget goes.
    for (auto& [id, entry] : entries_) {
        if (entry.container != nullptr) {
            for (const auto& slot : knownSlots()) entry.container->placeChildren(slot, {});
        }
    }
    for (auto& [id, entry] : entries_) release(entry);
    entries_.clear();
}

void PageRenderer::pageChanged(PageModel& model, const PageModel::Changes& changes) {
    std::vector<Entry> removed;
    for (ControlId id : changes.removed) {
        auto found = entries_.find(id);
        if (found == entries_.end()) continue;
        // Entry has no destructor, so this copy carries the widget's reference past the erase, and
        // release drops it below. An id in both removed and added, say 7, gets a fresh widget
        // while the old one waits here.
        removed.push_back(found->second);
        entries_.erase(found);
        if (id == protocol::kPageId) output_.showPage(nullptr);
    }
    for (ControlId id : changes.added) {
        auto control = model.find(id);
        if (!control) continue;
        entries_[id] = create(control);
    }
    // Children move only where a description was replaced or is new; every
    // container among those places its slots again.
    std::set<ControlId> touched(changes.added.begin(), changes.added.end());
    // Placing waits until the added widgets exist, so a parent may come before its child in added.
    // The set holds an id once: added {2, 5} and changed {1, 2} place 1, 2 and 5.
    touched.insert(changes.changed.begin(), changes.changed.end());
    for (ControlId id : touched) {
        auto found = entries_.find(id);
        if (found != entries_.end()) place(model, found->second);
    }
    for (auto& entry : removed) {
        if (entry.container != nullptr) {
            for (const auto& slot : knownSlots()) entry.container->placeChildren(slot, {});
        }
        release(entry);
    }
    if (std::find(changes.added.begin(), changes.added.end(), protocol::kPageId) !=
        changes.added.end()) {
        output_.showPage(entries_.at(protocol::kPageId).widget);
    }
}

}  // namespace corvane::client
