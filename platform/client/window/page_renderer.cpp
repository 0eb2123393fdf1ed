#include "page_renderer.h"

#include <gtk/gtk.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <set>
#include <utility>

#include "layout_wrapper.h"
#include "platform/engine/debug_print.h"

namespace corvane::client {
namespace {

template <typename Interface>
Interface* interfaceOf(Gtk::Widget* widget) {
    if (auto* found = dynamic_cast<Interface*>(widget)) return found;
    if (auto* wrapper = dynamic_cast<LayoutWrapper*>(widget))
        return dynamic_cast<Interface*>(wrapper->content());
    return nullptr;
}

// Every slot a container may hold; a slot the description no longer has is
// placed empty.
const std::set<std::string>& knownSlots() {
    static const std::set<std::string> slots = {"controls", "content", "title",
                                                "actions",  "dialogs", "tabs"};
    return slots;
}

}  // namespace

PageRenderer::PageRenderer(Extensions extensions, Output output)
    : extensions_(std::move(extensions)), output_(std::move(output)) {}

PageRenderer::~PageRenderer() { releaseAll(); }

void PageRenderer::sessionStarted(PageModel& model) {
    model_ = &model;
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
    return Entry{control, widget, interfaceOf<ControlContainer>(widget),
                 interfaceOf<LazyControlContainer>(widget)};
}

PageRenderer::Entry* PageRenderer::materialise(ControlId id) {
    if (auto found = entries_.find(id); found != entries_.end()) return &found->second;
    auto control = model_ == nullptr ? nullptr : model_->find(id);
    if (!control) return nullptr;
    Entry& entry = entries_[id] = create(control);
    place(entry);
    return &entry;
}

void PageRenderer::place(const Entry& entry) {
    if (entry.rows != nullptr) {
        entry.rows->placeRows(entry.control->children("controls"), *this);
        return;
    }
    if (entry.container == nullptr) return;
    for (const auto& slot : knownSlots()) {
        std::vector<Gtk::Widget*> children;
        for (ControlId id : entry.control->children(slot)) {
            if (Entry* child = materialise(id)) children.push_back(child->widget);
        }
        entry.container->placeChildren(slot, children);
    }
}

Gtk::Widget* PageRenderer::acquireRow(ControlId id) {
    Entry* entry = releasingAll_ ? nullptr : materialise(id);
    return entry == nullptr ? nullptr : entry->widget;
}

void PageRenderer::releaseRow(ControlId id) {
    if (releasingAll_) return;
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    Entry entry = found->second;
    entries_.erase(found);
    // Everything in the row goes with it; a list inside lets go of its own
    // rows through this same call.
    if (entry.rows != nullptr) entry.rows->placeRows({}, *this);
    if (entry.container != nullptr) {
        std::vector<ControlId> inside;
        for (const auto& slot : knownSlots()) {
            for (ControlId child : entry.control->children(slot)) inside.push_back(child);
            entry.container->placeChildren(slot, {});
        }
        for (ControlId child : inside) releaseRow(child);
    }
    release(entry);
}

void PageRenderer::release(Entry& entry) {
    if (entry.widget == nullptr) return;
    if (gtk_widget_get_parent(entry.widget->gobj()) != nullptr)
        gtk_widget_unparent(entry.widget->gobj());
    g_object_unref(entry.widget->gobj());
    entry.widget = nullptr;
}

void PageRenderer::releaseAll() {
    releasingAll_ = true;
    // Containers first let go of their children, then every widget goes.
    for (auto& [id, entry] : entries_) {
        if (entry.rows != nullptr) entry.rows->placeRows({}, *this);
        if (entry.container != nullptr) {
            for (const auto& slot : knownSlots()) entry.container->placeChildren(slot, {});
        }
    }
    for (auto& [id, entry] : entries_) release(entry);
    entries_.clear();
    releasingAll_ = false;
}

void PageRenderer::pageChanged(PageModel& model, const PageModel::Changes& changes) {
    model_ = &model;
    std::vector<Entry> removed;
    for (ControlId id : changes.removed) {
        auto found = entries_.find(id);
        if (found == entries_.end()) continue;
        removed.push_back(found->second);
        entries_.erase(found);
        if (id == protocol::kPageId) output_.showPage(nullptr);
    }
    const bool pageAdded = std::find(changes.added.begin(), changes.added.end(),
                                     protocol::kPageId) != changes.added.end();
    // Widgets are made from the page down: a new control is placed by its
    // parent, whose description changed to hold it, and a row of a long
    // list only once the list shows it.
    if (pageAdded) materialise(protocol::kPageId);
    // Children move only where a description was replaced or is new; every
    // container among those that has a widget places its slots again.
    std::set<ControlId> touched(changes.added.begin(), changes.added.end());
    touched.insert(changes.changed.begin(), changes.changed.end());
    for (ControlId id : touched) {
        auto found = entries_.find(id);
        if (found != entries_.end()) place(found->second);
    }
    for (auto& entry : removed) {
        if (entry.rows != nullptr) entry.rows->placeRows({}, *this);
        if (entry.container != nullptr) {
            for (const auto& slot : knownSlots()) entry.container->placeChildren(slot, {});
        }
        release(entry);
    }
    if (pageAdded) output_.showPage(entries_.at(protocol::kPageId).widget);
}

}  // namespace corvane::client
