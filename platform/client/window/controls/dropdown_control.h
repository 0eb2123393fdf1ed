#pragma once

#include <gtkmm/box.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/stringlist.h>

#include <string>
#include <vector>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "Dropdown": GTK's drop-down over the program's options (key and text),
// under an optional label. Choosing one sends "change" with its key.
class DropdownControl : public Gtk::Box {
  public:
    explicit DropdownControl(std::shared_ptr<ControlDescription> control);

  private:
    void update();

    // The description this drop-down shows.
    ControlSubscription subscription_;
    Gtk::Label label_;
    Gtk::DropDown dropdown_;
    // The options' texts as GTK shows them, and their keys in the same order.
    Glib::RefPtr<Gtk::StringList> texts_;
    std::vector<std::string> keys_;
    // The texts last shown, so unchanged options are not built again.
    std::vector<std::string> shownTexts_;
    // True while the program's value is being shown, so it is not sent back.
    bool showing_ = false;
};

}  // namespace corvane::client::controls
