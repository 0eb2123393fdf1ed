// One install at a time in this process.
//
// Two installs that overlap (the user taps "install" again while a download
// runs) would each download into a work area of their own and then delete
// and replace the same version folder under each other. The second one
// therefore waits for the first to end; it then finds the version installed
// and verified, and returns it without touching the folder. The turn is
// process-wide rather than per Updater because two Updaters for the same
// data directory would collide just the same.
#pragma once

namespace corvane::updater::bindings {

class InstallTurn {
  public:
    // Waits, with the GIL released, until no other install runs. Raises
    // RuntimeError when the calling thread itself is installing (a progress
    // callback that starts another install), which would wait forever.
    InstallTurn();
    ~InstallTurn();
    InstallTurn(const InstallTurn&) = delete;
    InstallTurn& operator=(const InstallTurn&) = delete;
};

}  // namespace corvane::updater::bindings
