#pragma once

#include <string>
#include <vector>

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

// Makes `children`, in this order, the only GTK children of `parent`, which
// holds one slot's children and nothing else. A widget held by another
// parent is moved; the page's own reference keeps it alive meanwhile.
void placeWidgets(Gtk::Widget& parent, const std::vector<Gtk::Widget*>& children);

}  // namespace corvane::client
