/*
 * Matches a parent's GTK children to a wanted list in two passes: strays are taken out, then the
 * wanted widgets are put in order, without unparenting those already there.
 */
#include "control_container.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <algorithm>

namespace corvane::client {

void placeWidgets(Gtk::Widget& parent, const std::vector<Gtk::Widget*>& children) {
    GtkWidget* parentWidget = parent.gobj();
    for (GtkWidget* child = gtk_widget_get_first_child(parentWidget); child != nullptr;) {
        // Read before the unparent, which clears the link to the next sibling.
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        const bool wanted =
            std::any_of(children.begin(), children.end(),
                        [child](Gtk::Widget* widget) { return widget->gobj() == child; });
        if (!wanted) gtk_widget_unparent(child);
        child = next;
    }
    // Null as the previous sibling puts the first widget at the front.
    GtkWidget* previous = nullptr;
    for (Gtk::Widget* widget : children) {
        GtkWidget* child = widget->gobj();
        GtkWidget* currentParent = gtk_widget_get_parent(child);
        if (currentParent != nullptr && currentParent != parentWidget) gtk_widget_unparent(child);
        // Inserting a child that is already there only moves it.
        gtk_widget_insert_after(child, parentWidget, previous);
        previous = child;
    }
}

}  // namespace corvane::client
