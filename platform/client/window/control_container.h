#pragma once

#include <string>
#include <vector>

#include "platform/client/protocol_messages.h"

namespace Gtk {
class Widget;
}

namespace corvane::client {

// A control widget that shows other controls: the page places the widgets
// of a slot's child ids into it after every patch. The widgets are owned by
// the page; the container only parents them.
class ControlContainer {
  public:
    virtual ~ControlContainer() = default;
    virtual void placeChildren(const std::string& slot,
                               const std::vector<Gtk::Widget*>& children) = 0;
};

// Builds the widgets of rows that a long list shows, when it shows them.
class RowSource {
  public:
    virtual ~RowSource() = default;
    // The row's widget, built with everything in it when it has none; null
    // for an id the page no longer holds. The page keeps owning it.
    virtual Gtk::Widget* acquireRow(protocol::ControlId id) = 0;
    // The row is off screen: its widget and everything in it may go.
    virtual void releaseRow(protocol::ControlId id) = 0;
};

// A control widget that shows the child ids of its "controls" slot as rows
// built only while on screen: the page hands it the ids after every patch
// and builds a row's widgets when the container asks.
class LazyControlContainer {
  public:
    virtual ~LazyControlContainer() = default;
    virtual void placeRows(const std::vector<protocol::ControlId>& ids, RowSource& rows) = 0;
};

// Makes `children`, in this order, the only GTK children of `parent`, which
// holds one slot's children and nothing else. A widget held by another
// parent is moved; the page's own reference keeps it alive meanwhile.
void placeWidgets(Gtk::Widget& parent, const std::vector<Gtk::Widget*>& children);

}  // namespace corvane::client
