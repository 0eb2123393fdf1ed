#pragma once

#include <gtkmm/widget.h>

namespace corvane::engine {

// Unparents every child of `parent`.
inline void unparentChildren(Gtk::Widget& parent) {
    // A managed widget's destructor runs after GTK has let it go.
    if (parent.gobj() == nullptr) return;
    while (auto* child = parent.get_first_child()) child->unparent();
}

// Lifecycle trap: GTK finalizes a widget whose last reference goes without
// unparenting the children it parented itself, and gtkmm runs a managed
// widget's C++ destructor only after that. A widget that parents children
// itself calls this in its constructor, so that they are let go while GTK
// disposes it ("destroy"), and in its destructor, for when C++ destroys it
// first. Children are found in GTK's tree, never in pointers kept aside,
// which would dangle after disposal.
inline void unparentChildrenOnDestroy(Gtk::Widget& parent) {
    parent.signal_destroy().connect([&parent] { unparentChildren(parent); });
}

}  // namespace corvane::engine
