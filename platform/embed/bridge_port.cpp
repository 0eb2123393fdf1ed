/*
 * Ties a numbered port of the library to a stream on the UI thread: packets from Python pass
 * through the mailbox into messages_, while send goes straight to the library.
 */
#include "bridge_port.h"

#include <string>

#include "ui_mailbox.h"

namespace corvane::embed {

BridgePortClosed::BridgePortClosed(PortNumber port)
    : std::logic_error("Bridge port " + std::to_string(port) + " is closed") {}

std::shared_ptr<BridgePort> BridgePort::open(BridgeLibrary& library, engine::EventLoop& loop) {
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<BridgePort>(new BridgePort(library, loop));
}

BridgePort::BridgePort(BridgeLibrary& library, engine::EventLoop& loop)
    : library_(library),
      // The mailbox outlives neither the controller's stream state nor the
      // port's registration: `close` unhooks it before either goes.
      mailbox_(std::make_shared<UiMailbox>(
          loop, [messages = messages_](const Packet& packet) mutable { messages.add(packet); })),
      port_(library.openPort(mailbox_)) {}

BridgePort::~BridgePort() { close(); }

bool BridgePort::send(const Packet& packet) {
    if (closed_) throw BridgePortClosed(port_);
    return library_.sendToPython(port_, packet);
}

void BridgePort::close() {
    if (closed_) return;
    // Set before the stream ends, so a close made from within this one returns at once.
    closed_ = true;
    library_.closePort(port_);
    messages_.close();
}

}  // namespace corvane::embed
