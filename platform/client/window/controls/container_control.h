#pragma once

#include <gtkmm/widget.h>

#include <optional>

#include "platform/client/control_subscription.h"
#include "platform/client/window/colour.h"
#include "platform/client/window/control_container.h"
#include "platform/client/window/layout_wrapper.h"

namespace corvane::client::controls {

// "Container": one child ("content") with "padding" around it on a "bgcolor"
// background. With an "alignment" it takes the room its parent offers and
// places the content there; without one it wraps the content, which keeps
// its place at the top left.
class ContainerControl : public Gtk::Widget, public ControlContainer, public FillsCrossAxis {
  public:
    explicit ContainerControl(std::shared_ptr<ControlDescription> control);
    ~ContainerControl() override;

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;
    bool fillsCrossAxis() const override { return alignment_.has_value(); }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    struct Alignment {
        double x;
        double y;
    };

    void update();

    // The description this container shows.
    ControlSubscription subscription_;
    // Where the content sits, as fractions of the free room; absent: top
    // left, wrapped.
    std::optional<Alignment> alignment_;
    // Logical pixels on each side.
    int padding_ = 0;
    // Drawn behind the content.
    std::optional<Colour> background_;
};

}  // namespace corvane::client::controls
