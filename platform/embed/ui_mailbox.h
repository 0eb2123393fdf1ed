#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "packet.h"
#include "platform/engine/event_loop.h"

namespace corvane::embed {

// The inbox of one UI-side port. Python's thread pushes; the UI thread
// drains. However many packets arrive while the UI is busy, one task is
// posted per batch, so the UI thread wakes once per burst.
class UiMailbox : public std::enable_shared_from_this<UiMailbox> {
  public:
    using Deliver = std::function<void(const Packet&)>;

    UiMailbox(engine::EventLoop& loop, Deliver deliver);

    // Any thread.
    void push(Packet packet);

    // UI thread: nothing is delivered after this returns.
    void close();

  private:
    void drain();

    // Loop of the port's home (UI) thread.
    engine::EventLoop& loop_;
    // Hands one packet to the port's stream; UI thread only.
    Deliver deliver_;
    // UI thread only: set by `close`.
    bool closed_ = false;

    // Guards the two members below, shared with pushing threads.
    std::mutex mutex_;
    // Packets pushed since the last drain.
    std::vector<Packet> pending_;
    // Whether a drain task is already posted for `pending_`.
    bool drainPosted_ = false;
};

}  // namespace corvane::embed
