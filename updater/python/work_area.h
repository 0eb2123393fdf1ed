// The temporary folder of one install ("tavo-update-<random>" in data_dir)
// and the clean-up of those that killed installs left behind.
//
// Several instances of an app may install at once, each in its own work
// area. A live install holds an exclusive flock on the ".lock" file of its
// area for as long as the area exists; an area whose lock can be taken
// belongs to no live install and may go.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

class WorkArea {
  public:
    // Creates a new work area in `dataDir` and locks it. Raises OSError when
    // neither is possible.
    explicit WorkArea(const pybind11::object& dataDir);
    // Removes the area with everything in it, then gives up its lock.
    ~WorkArea();
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    const pybind11::object& path() const { return path_; }

  private:
    pybind11::object path_;  // data_dir / "tavo-update-<random>"
    pybind11::object lock_;  // descriptor of its locked ".lock" file
};

// Removes the other work areas in `dataDir` that no live install holds.
// Best effort: an area that cannot be locked or removed stays.
void removeAbandonedWorkAreas(const pybind11::object& dataDir, const WorkArea& own);

}  // namespace corvane::updater::bindings
