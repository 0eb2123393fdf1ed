#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace corvane::client {

enum class BootStage { preparing, startingUp };

// Where start-up stands: the boot screen shows the loading view while there
// is no message and the error view while there is one (an empty text
// counts).
struct BootStatus {
    BootStage stage = BootStage::startingUp;
    std::optional<std::string> message;
    bool ready = false;

    bool operator==(const BootStatus&) const = default;
};

// The one change-notifying holder of the boot status, shared by the shell,
// the client and the boot screen. UI thread only.
class BootStatusHolder {
  public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    const BootStatus& value() const { return value_; }

    // Listeners run synchronously, and only when `status` differs from the
    // held value in stage, message or ready flag.
    void set(BootStatus status);

    ListenerId addListener(Listener listener);
    // Unknown ids are ignored, so removing twice is harmless.
    void removeListener(ListenerId id);

  private:
    // Starts as (starting up, no message, not ready).
    BootStatus value_;
    // Listeners by id; ids grow, so iteration follows registration order.
    std::map<ListenerId, Listener> listeners_;
    // Id the next listener gets.
    ListenerId nextId_ = 1;
};

}  // namespace corvane::client
