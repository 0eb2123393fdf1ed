#pragma once

#include <memory>
#include <stdexcept>

#include "bridge_library.h"
#include "packet.h"
#include "platform/engine/event_loop.h"
#include "platform/engine/stream.h"

namespace corvane::embed {

class UiMailbox;

// Thrown by `send` on a closed port.
class BridgePortClosed : public std::logic_error {
  public:
    explicit BridgePortClosed(PortNumber port);
};

// The UI side's handle on one receive port of the bridge library. Lives on
// the UI thread; messages from Python arrive there through the loop.
class BridgePort {
  public:
    // Opens a new port with a number of its own.
    static std::shared_ptr<BridgePort> open(BridgeLibrary& library, engine::EventLoop& loop);
    ~BridgePort();
    BridgePort(const BridgePort&) = delete;
    BridgePort& operator=(const BridgePort&) = delete;

    PortNumber port() const { return port_; }

    // One item per message Python sends to this number; ends on `close`.
    engine::Stream<Packet> messages() const { return messages_.stream(); }

    // Copies `packet` to Python's handler for this number. False, delivering
    // nothing, while no handler is registered; throws BridgePortClosed once
    // the port is closed.
    bool send(const Packet& packet);

    // Idempotent: closes the port and ends `messages`.
    void close();
    bool isClosed() const { return closed_; }

  private:
    BridgePort(BridgeLibrary& library, engine::EventLoop& loop);

    // The library that routes this port's messages.
    BridgeLibrary& library_;
    // Feeds `messages`; UI thread only.
    engine::StreamController<Packet> messages_;
    // Where Python's messages for this port wait for the UI thread.
    std::shared_ptr<UiMailbox> mailbox_;
    // Number handed out by the library.
    PortNumber port_ = 0;
    // Set by the first `close`.
    bool closed_ = false;
};

}  // namespace corvane::embed
