#pragma once

#include <functional>
#include <memory>

#include "control_description.h"

namespace corvane::client {

// Holds a control widget's description and its listener on the
// description's changes, removed when the widget goes.
class ControlSubscription {
  public:
    ControlSubscription(std::shared_ptr<ControlDescription> control, std::function<void()> onChange)
        : control_(std::move(control)),
          listener_(control_->addChangeListener(std::move(onChange))) {}
    ~ControlSubscription() { control_->removeChangeListener(listener_); }
    ControlSubscription(const ControlSubscription&) = delete;
    ControlSubscription& operator=(const ControlSubscription&) = delete;

    ControlDescription& control() const { return *control_; }
    const std::shared_ptr<ControlDescription>& shared() const { return control_; }

  private:
    // The control the widget shows.
    std::shared_ptr<ControlDescription> control_;
    // Its change listener.
    ControlDescription::ListenerId listener_;
};

}  // namespace corvane::client
