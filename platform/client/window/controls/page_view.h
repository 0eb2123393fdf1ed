#pragma once

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>

#include "common/lifetime_flag.h"
#include "platform/client/client_context.h"
#include "platform/client/control_subscription.h"
#include "platform/client/window/control_container.h"
#include "platform/client/window/flex_box.h"

namespace corvane::client::controls {

// "Page" (id 0): its "controls" top to bottom like a column, scrolling when
// taller than the window, and its "dialogs" above them. "title" is the
// window's title. Size changes are sent as "resize"; "launch_url" opens an
// address with the desktop.
class PageView : public Gtk::Overlay, public ControlContainer {
  public:
    PageView(std::shared_ptr<ControlDescription> control, ClientContext& context);
    ~PageView() override;

    void placeChildren(const std::string& slot, const std::vector<Gtk::Widget*>& children) override;

  protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void update();

    // The description this page shows.
    ControlSubscription subscription_;
    // Posts the resize events.
    engine::EventLoop& loop_;
    // The page's controls and the scrolling around them.
    Gtk::ScrolledWindow scroller_;
    FlexBox column_;
    // The dialogs, over the page.
    std::unique_ptr<Gtk::Widget> dialogLayer_;
    // The page's method listener.
    ControlDescription::ListenerId methods_ = 0;
    // The size last reported to the program.
    std::optional<std::pair<int, int>> reportedSize_;
    // Cleared on destruction, for the posted resize report.
    common::LifetimeFlag lifetime_;
};

}  // namespace corvane::client::controls
