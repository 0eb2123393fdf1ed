/*
 * Carries bulk bytes over bridge ports, one port to a channel. The factory opens the port and
 * passes it to a new channel; once that is closed, `send` answers false without touching the port.
 */
#include "python_bridge_data_channel.h"

#include <utility>

namespace corvane::native_runtime::detail {

PythonBridgeDataChannel::PythonBridgeDataChannel(std::shared_ptr<embed::BridgePort> port)
    : port_(std::move(port)) {}

bool PythonBridgeDataChannel::send(const Packet& packet) {
    if (closed_) return false;
    return port_->send(packet);
}

void PythonBridgeDataChannel::close() {
    if (closed_) return;
    // Set before the port closes, so a nested call to `close` returns at once.
    closed_ = true;
    port_->close();
}

PythonBridgeDataChannelFactory::PythonBridgeDataChannelFactory(embed::BridgeLibrary& library,
                                                               engine::EventLoop& loop)
    : library_(library), loop_(loop) {}

std::shared_ptr<DataChannel> PythonBridgeDataChannelFactory::open() {
    return std::make_shared<PythonBridgeDataChannel>(embed::BridgePort::open(library_, loop_));
}

}  // namespace corvane::native_runtime::detail
