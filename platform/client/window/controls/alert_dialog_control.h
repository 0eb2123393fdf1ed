#pragma once

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include "platform/client/control_subscription.h"
#include "platform/client/window/control_container.h"

namespace corvane::client::controls {

// "AlertDialog": while "open", a card with its "title", "content" and a row
// of "actions" over a dimmed page. Unless "modal", clicking beside the card
// or pressing Escape dismisses it: it closes here and "dismiss" is sent.
// It stays closed until the program closes and opens it again.
class AlertDialogControl : public Gtk::Widget, public ControlContainer {
  public:
    explicit AlertDialogControl(std::shared_ptr<ControlDescription> control);
    ~AlertDialogControl() override;

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;

    // True while the dialog is shown.
    bool showing() const;

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void update();
    void dismiss();
    void releaseChildren();

    // The description this dialog shows.
    ControlSubscription subscription_;
    // The card and its three areas, one per slot.
    Gtk::Box card_;
    Gtk::Box titleArea_;
    Gtk::Box contentArea_;
    Gtk::Box actionsArea_;
    // The user closed the dialog; cleared when the program closes it.
    bool dismissedHere_ = false;
};

}  // namespace corvane::client::controls
