#include "list_view_control.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/adjustment.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace corvane::client::controls {
namespace {

// The id a row of the model stands for.
protocol::ControlId rowId(GtkListItem* item) {
    auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
    return text == nullptr ? -1 : std::stoll(gtk_string_object_get_string(text));
}

// Frames on which the view moves to the end after rows were added.
constexpr int kFramesToFollow = 4;

// The holder remembers the id it was bound to, for its unbinding.
constexpr const char* kBoundRow = "corvane-bound-row";

// The list item's child: a box holding the row's widget while it is bound.
GtkWidget* holderOf(GtkListItem* item) { return gtk_list_item_get_child(item); }

int logicalPixels(const ControlDescription& control, std::string_view name) {
    const double value = control.number(name, 0);
    return value > 0 ? static_cast<int>(std::lround(std::min(value, 10000.0))) : 0;
}

}  // namespace

ListViewControl::ListViewControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }),
      ids_(gtk_string_list_new(nullptr)),
      style_(gtk_css_provider_new()) {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
                         GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
                         gtk_list_item_set_child(item, holder);
                         gtk_list_item_set_activatable(item, FALSE);
                     }),
                     nullptr);
    g_signal_connect(factory, "bind",
                     G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer self) {
                         static_cast<ListViewControl*>(self)->bind(item);
                     }),
                     this);
    g_signal_connect(factory, "unbind",
                     G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer self) {
                         static_cast<ListViewControl*>(self)->unbind(item);
                     }),
                     this);
    // The model and the factory belong to the view from here on.
    view_ = GTK_LIST_VIEW(gtk_list_view_new(
        GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(g_object_ref(ids_)))), factory));
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view_)),
                                   GTK_STYLE_PROVIDER(style_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_child(*Glib::wrap(GTK_WIDGET(view_)));
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    update();
}

ListViewControl::~ListViewControl() {
    // The view goes after this object: its rows are unbound now, while the
    // handlers still have an object to call. The page keeps their widgets.
    rows_ = nullptr;
    gtk_list_view_set_model(view_, nullptr);
    gtk_list_view_set_factory(view_, nullptr);
    g_object_unref(ids_);
    g_object_unref(style_);
}

void ListViewControl::update() {
    const auto& control = subscription_.control();
    spacing_ = logicalPixels(control, "spacing");
    const int padding = logicalPixels(control, "padding");
    if (padding != padding_) {
        padding_ = padding;
        const std::string css = "listview { padding: " + std::to_string(padding) +
                                "px; } listview > row { padding: 0; }";
        gtk_css_provider_load_from_data(style_, css.c_str(), -1);
    }
    for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(view_)); row != nullptr;
         row = gtk_widget_get_next_sibling(row)) {
        if (GtkWidget* holder = gtk_widget_get_first_child(row)) applySpacing(holder);
    }
}

void ListViewControl::applySpacing(GtkWidget* holder) const {
    gtk_widget_set_margin_bottom(holder, spacing_);
}

void ListViewControl::placeRows(const std::vector<protocol::ControlId>& ids, RowSource& rows) {
    rows_ = &rows;
    // Only the stretch between the common start and end changes.
    std::size_t start = 0;
    while (start < ids.size() && start < shown_.size() && ids[start] == shown_[start]) ++start;
    std::size_t end = 0;
    while (end < ids.size() - start && end < shown_.size() - start &&
           ids[ids.size() - 1 - end] == shown_[shown_.size() - 1 - end])
        ++end;
    const std::size_t removed = shown_.size() - start - end;
    const std::size_t added = ids.size() - start - end;
    if (removed == 0 && added == 0) return;
    // A list's first rows are where it starts; rows added later are followed.
    if (!shown_.empty() && added > removed) followEnd();
    std::vector<std::string> texts;
    texts.reserve(added);
    for (std::size_t index = start; index < start + added; ++index)
        texts.push_back(std::to_string(ids[index]));
    std::vector<const char*> pointers;
    pointers.reserve(added + 1);
    for (const auto& text : texts) pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    shown_ = ids;
    gtk_string_list_splice(ids_, static_cast<guint>(start), static_cast<guint>(removed),
                           pointers.data());
    if (ids.empty()) {
        // GTK may keep unbinding for later; the page must not keep widgets of
        // rows that have gone.
        const auto bound = std::exchange(bound_, {});
        for (protocol::ControlId id : bound) rows.releaseRow(id);
    }
}

void ListViewControl::bind(GtkListItem* item) {
    GtkWidget* holder = holderOf(item);
    applySpacing(holder);
    if (rows_ == nullptr) return;
    const protocol::ControlId id = rowId(item);
    Gtk::Widget* row = rows_->acquireRow(id);
    if (row == nullptr) return;
    g_object_set_data_full(
        G_OBJECT(holder), kBoundRow, new protocol::ControlId(id),
        +[](gpointer data) { delete static_cast<protocol::ControlId*>(data); });
    bound_.insert(id);
    GtkWidget* widget = row->gobj();
    if (gtk_widget_get_parent(widget) == holder) return;
    if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
    gtk_box_append(GTK_BOX(holder), widget);
}

void ListViewControl::unbind(GtkListItem* item) {
    GtkWidget* holder = holderOf(item);
    if (GtkWidget* widget = gtk_widget_get_first_child(holder))
        gtk_box_remove(GTK_BOX(holder), widget);
    const auto* id =
        static_cast<protocol::ControlId*>(g_object_get_data(G_OBJECT(holder), kBoundRow));
    if (id == nullptr) return;
    const protocol::ControlId row = *id;
    g_object_set_data(G_OBJECT(holder), kBoundRow, nullptr);
    bound_.erase(row);
    if (rows_ != nullptr) rows_->releaseRow(row);
}

void ListViewControl::followEnd() {
    if (!subscription_.control().boolean("auto_scroll", false)) return;
    if (following_) {
        framesToFollow_ = kFramesToFollow;
        return;
    }
    // Only a view at its end (before the new rows) follows it; one the user
    // scrolled up stays where it is.
    auto vertical = get_vadjustment();
    if (vertical->get_value() + vertical->get_page_size() < vertical->get_upper() - 1) return;
    // The list measures new rows in its next layouts; the end is known only
    // after them, so the view moves there on the next few frames.
    following_ = true;
    framesToFollow_ = kFramesToFollow;
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        auto adjustment = get_vadjustment();
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        following_ = --framesToFollow_ > 0;
        return following_;
    });
}

}  // namespace corvane::client::controls
