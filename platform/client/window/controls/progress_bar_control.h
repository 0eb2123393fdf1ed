#pragma once

#include <gtkmm/progressbar.h>

#include <memory>

#include "platform/client/client_context.h"
#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "ProgressBar": shows "value" from 0 to 1; without a value it pulses to
// say that work goes on.
class ProgressBarControl : public Gtk::ProgressBar {
  public:
    ProgressBarControl(std::shared_ptr<ControlDescription> control, ClientContext& context);
    ~ProgressBarControl() override;

  private:
    void update();

    // The description this bar shows.
    ControlSubscription subscription_;
    // Paces the pulse.
    engine::EventLoop& loop_;
    // Runs while the bar has no value.
    std::shared_ptr<engine::Timer> pulse_;
};

}  // namespace corvane::client::controls
