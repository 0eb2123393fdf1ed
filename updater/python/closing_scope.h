// A Python resource (an open answer, a file, an archive) closed when its
// scope ends, as a `with` block closes it.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

namespace corvane::updater::bindings {

class ClosingScope {
  public:
    explicit ClosingScope(pybind11::object resource) : resource_(std::move(resource)) {}

    // Closes on the way out of a scope left by an exception. The failure
    // already on its way out is the one worth reporting; an error of the
    // close itself would only hide it, so it is dropped.
    ~ClosingScope() {
        if (closed_) return;
        try {
            resource_.attr("close")();
        } catch (pybind11::error_already_set&) {
            // See above: the failure that left the scope wins.
        }
    }
    ClosingScope(const ClosingScope&) = delete;
    ClosingScope& operator=(const ClosingScope&) = delete;

    const pybind11::object& get() const { return resource_; }

    // The normal end of the scope: a failure to close (a file whose last
    // bytes cannot be flushed) is raised, as `with` raises it.
    void close() {
        closed_ = true;
        resource_.attr("close")();
    }

  private:
    pybind11::object resource_;  // has a close() method
    bool closed_ = false;        // close() already ran on the normal path
};

}  // namespace corvane::updater::bindings
