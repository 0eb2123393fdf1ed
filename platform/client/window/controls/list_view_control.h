#pragma once

#include <gtk/gtk.h>
#include <gtkmm/scrolledwindow.h>

#include <set>
#include <vector>

#include "platform/client/control_subscription.h"
#include "platform/client/window/control_container.h"
#include "platform/client/window/layout_wrapper.h"

namespace corvane::client::controls {

// "ListView": a GTK list view over a model of the row ids, in a scrolled
// window, so that only the rows on screen have widgets: a row's widgets are
// built from its description when GTK shows it and go when it scrolls off.
// A patch that adds, removes or replaces rows changes only that stretch of
// the model, so GTK redraws those rows alone. "spacing" puts room below
// each row, "padding" around them all, and "auto_scroll" keeps the view at
// the end while rows are added and the user has not scrolled away. A list
// takes all the room its parent offers across the parent's main axis.
class ListViewControl : public Gtk::ScrolledWindow,
                        public LazyControlContainer,
                        public FillsCrossAxis {
  public:
    explicit ListViewControl(std::shared_ptr<ControlDescription> control);
    ~ListViewControl() override;

    bool fillsCrossAxis() const override { return true; }

    void placeRows(const std::vector<protocol::ControlId>& ids, RowSource& rows) override;

  private:
    void update();
    void bind(GtkListItem* item);
    void unbind(GtkListItem* item);
    void applySpacing(GtkWidget* holder) const;
    void followEnd();

    // The description this list shows.
    ControlSubscription subscription_;
    // The row ids as decimal texts, in order: the list view's model.
    GtkStringList* ids_ = nullptr;
    GtkListView* view_ = nullptr;
    // The ids the model holds, to find what a patch changed.
    std::vector<protocol::ControlId> shown_;
    // Where row widgets come from; null until the page placed the rows.
    RowSource* rows_ = nullptr;
    // The rows that have a widget now.
    std::set<protocol::ControlId> bound_;
    // Logical pixels below each row and around the rows.
    int spacing_ = 0;
    int padding_ = -1;
    // True while the view follows the end over the next frames.
    bool following_ = false;
    int framesToFollow_ = 0;
    // The style that carries the padding, for this list alone.
    GtkCssProvider* style_ = nullptr;
};

}  // namespace corvane::client::controls
