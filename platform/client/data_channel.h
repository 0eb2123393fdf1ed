#pragma once

#include <cstdint>
#include <memory>

#include "packet.h"
#include "platform/engine/stream.h"

namespace corvane::client {

// A byte stream beside the protocol; the opening control tells the program
// its id. Protocol version 1 has no control that opens one.
class DataChannel {
  public:
    virtual ~DataChannel() = default;
    virtual std::int64_t id() const = 0;
    virtual engine::Stream<Packet> messages() const = 0;
    virtual bool send(const Packet& packet) = 0;
    virtual void close() = 0;
};

class DataChannelFactory {
  public:
    virtual ~DataChannelFactory() = default;
    virtual std::shared_ptr<DataChannel> open() = 0;
};

}  // namespace corvane::client
