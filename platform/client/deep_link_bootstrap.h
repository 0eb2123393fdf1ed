#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::client {

// Catches the addresses the app is opened with (deep links) from the start,
// before any page exists to take them, and hands them on once something
// listens. Installing is idempotent: the first install makes the link
// holder, later ones change nothing. On this platform the host registers no
// address scheme, so nothing opens the app with a link yet, and protocol
// version 1 gives pages no way to receive one: links are only kept.
class DeepLinkBootstrap {
  public:
    // First step of the app's main; no arguments, idempotent.
    void install();
    bool installed() const { return installed_; }

    // An address the app was asked to open. Before `install` it is lost,
    // as it would be on a platform without the bootstrap.
    void linkArrived(const std::string& address);

    // Every link so far, then each later one.
    void listen(std::function<void(const std::string&)> listener);

  private:
    bool installed_ = false;
    // Links that arrived while nobody listened.
    std::vector<std::string> pending_;
    std::optional<std::function<void(const std::string&)>> listener_;
};

}  // namespace corvane::client
