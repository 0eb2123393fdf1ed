#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "port_handler.h"

namespace corvane::embed {

// Which port numbers have a receiver on the Python side. Written from
// Python's threads, read by the UI thread (to answer `send` at once) and by
// the delivery thread.
class HandlerRegistry {
  public:
    // Replaces any handler already registered for `port`.
    void setHandler(PortNumber port, std::shared_ptr<PortHandler> handler);
    // Returns the removed handler so that the caller decides on which thread
    // (and under which lock) it is destroyed.
    std::shared_ptr<PortHandler> removeHandler(PortNumber port);
    bool hasHandler(PortNumber port) const;
    std::shared_ptr<PortHandler> handlerFor(PortNumber port) const;

  private:
    // Guards `handlers_`.
    mutable std::mutex mutex_;
    // Current handler of each port number.
    std::unordered_map<PortNumber, std::shared_ptr<PortHandler>> handlers_;
};

}  // namespace corvane::embed
