#pragma once

#include "packet.h"

namespace corvane::embed {

// Receives the packets the UI side sends to one port number. Called on the
// bridge's delivery thread, one packet at a time, in sending order; with the
// GIL held once an interpreter runs.
class PortHandler {
  public:
    virtual ~PortHandler() = default;
    virtual void receive(const Packet& packet) = 0;
};

}  // namespace corvane::embed
