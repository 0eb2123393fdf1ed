#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "platform/client/control_subscription.h"
#include "platform/client/window/control_container.h"

namespace corvane::client::controls {

class RadioGroupControl;

// "Radio": one of GTK's grouped check buttons (drawn as a radio button),
// with the program's label. It belongs to the nearest RadioGroup around it
// while it is on screen; picking it sets that group's value to its key.
class RadioControl : public Gtk::CheckButton {
  public:
    explicit RadioControl(std::shared_ptr<ControlDescription> control);
    ~RadioControl() override;

    std::string key() const { return subscription_.control().text("value"); }
    // Shows the group's value without telling the group.
    void showChosen(const std::string& chosen);

  protected:
    void on_map() override;
    void on_unmap() override;

  private:
    friend class RadioGroupControl;

    void update();

    // The description this button shows.
    ControlSubscription subscription_;
    // The group it belongs to while on screen.
    RadioGroupControl* group_ = nullptr;
    // True while the group's value is being shown, so it is not sent back.
    bool showing_ = false;
};

// "RadioGroup": holds its content (the radios, in any layout) and the key
// of the one picked; a pick by the user sends "change" with the key.
class RadioGroupControl : public Gtk::Widget, public ControlContainer {
  public:
    explicit RadioGroupControl(std::shared_ptr<ControlDescription> control);
    ~RadioGroupControl() override;

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;

    void join(RadioControl& radio);
    void leave(RadioControl& radio);
    // The user picked `radio`.
    void picked(const RadioControl& radio);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void update();

    // The description this group follows.
    ControlSubscription subscription_;
    // Its radios on screen, in the order they joined.
    std::vector<RadioControl*> radios_;
};

}  // namespace corvane::client::controls
