#pragma once

#include <gtkmm/box.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>

#include <string>
#include <vector>

#include "platform/client/control_subscription.h"
#include "platform/client/window/control_container.h"

namespace corvane::client::controls {

// "Tab": one tab's content in a box; its "label" is the title of its page
// in the Tabs around it.
class TabControl : public Gtk::Box, public ControlContainer {
  public:
    explicit TabControl(std::shared_ptr<ControlDescription> control);

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;
    std::string label() const { return subscription_.control().text("label"); }

  private:
    void update();

    // The description this tab shows.
    ControlSubscription subscription_;
};

// "Tabs": GTK's stack switcher over a stack with one page per Tab, titled
// with its label; the user's switch sends "change" with the tab's index.
class TabsControl : public Gtk::Box, public ControlContainer {
  public:
    explicit TabsControl(std::shared_ptr<ControlDescription> control);
    ~TabsControl() override;

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;

  private:
    void update();
    void showSelected();

    // The description this control shows.
    ControlSubscription subscription_;
    Gtk::StackSwitcher switcher_;
    Gtk::Stack stack_;
    // The stack's pages in order: the tabs' widgets as placed.
    std::vector<Gtk::Widget*> pages_;
    // True while the program's choice is being shown, so it is not sent back.
    bool showing_ = false;
};

}  // namespace corvane::client::controls
