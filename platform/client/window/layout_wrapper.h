#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "platform/client/control_description.h"

namespace corvane::client {

// What a control places in the page: its widget wrapped with the properties
// every control has. "visible" false hides it and takes no space;
// "disabled" true takes input away; "width"/"height" fix its size;
// "expand" gives it a share of its parent's free space along the parent's
// main axis. Follows the description's changes.
class LayoutWrapper : public Gtk::Widget {
  public:
    // `content` is a managed widget; the wrapper becomes its parent.
    LayoutWrapper(std::shared_ptr<ControlDescription> control, Gtk::Widget& content);
    ~LayoutWrapper() override;

    // The control's own widget; null once GTK has disposed the wrapper.
    Gtk::Widget* content() { return get_first_child(); }
    const std::shared_ptr<ControlDescription>& control() const { return control_; }

    // 0 when the control does not expand; true counts as 1.
    double expandWeight() const;
    // True when the control takes all the room its parent offers across the
    // parent's main axis (a container that aligns its content does).
    bool fillsCrossAxis() const;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void update();

    // The control this wrapper places.
    std::shared_ptr<ControlDescription> control_;
    // Listener on the description's changes.
    ControlDescription::ListenerId changeListener_ = 0;
};

// The wrapper around `content` for `control`: the client's layout wrapper
// that extensions use too.
Gtk::Widget* wrapControl(std::shared_ptr<ControlDescription> control, Gtk::Widget* content);

// Cross-axis filling is declared by the wrapped widget; this tag says so.
class FillsCrossAxis {
  public:
    virtual ~FillsCrossAxis() = default;
    virtual bool fillsCrossAxis() const = 0;
};

}  // namespace corvane::client
