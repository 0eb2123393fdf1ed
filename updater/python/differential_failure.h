// Why a differential download gave up: the install then downloads the
// whole bundle, so the reason is never shown, only tested.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <utility>

namespace corvane::updater::bindings {

class DifferentialFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The app's progress callback raised: that error is the app's own and ends
// the install as it stands, instead of sending it to the full download.
class ProgressCallbackFailure {
  public:
    explicit ProgressCallbackFailure(pybind11::error_already_set error)
        : error_(std::move(error)) {}
    [[noreturn]] void raise() { throw error_; }

  private:
    pybind11::error_already_set error_;  // what the callback raised
};

}  // namespace corvane::updater::bindings
