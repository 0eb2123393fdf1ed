/*
 * Decodes each packet into a typed message and acts on it according to whether a registration has
 * been accepted. connectionStarted() makes the session inactive; accepted() clears the model,
 * tells the view and marks the boot status ready; only then do patches reach the model and the
 * view, and method calls the controls. Events and method answers travel back through send_, and
 * both are dropped while the session is inactive. A generation number ties each answer to the
 * session that asked for it.
 */
#include "client_session.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "platform/engine/debug_print.h"
#include "platform/engine/startup_trace.h"

namespace corvane::client {

ClientSession::ClientSession(BootStatusHolder& bootStatus, Send send, View& view)
    : bootStatus_(bootStatus),
      send_(std::move(send)),
      view_(view),
      model_([this](ControlId id, const std::string& name, const nlohmann::json& data) {
          // The model gets this callback for control events, so they pass the active check in
          // sendEvent() rather than going straight to send_.
          sendEvent(id, name, data);
      }) {}

ClientSession::~ClientSession() { lifetime_.lower(); }

void ClientSession::connectionStarted() {
    ++generation_;
    active_ = false;
}

void ClientSession::packetReceived(const Packet& packet) {
    protocol::ProgramMessage message;
    try {
        message = protocol::decodeProgramMessage(packet);
    } catch (const protocol::ProtocolError& error) {
        engine::debugPrint(std::string("Rejected packet: ") + error.what());
        return;
    }
    std::visit(
        [this](auto& decoded) {
            using Message = std::decay_t<decltype(decoded)>;
            if constexpr (std::is_same_v<Message, protocol::RegisterAccepted>) {
                accepted(decoded.protocol);
            } else if constexpr (std::is_same_v<Message, protocol::RegisterRejected>) {
                // When the versions differ the mismatch text is shown and the program's own error
                // text is not used.
                refused(decoded.protocol != protocol::kVersion
                            ? protocol::versionMismatchText(decoded.protocol)
                            : decoded.error);
            } else if constexpr (std::is_same_v<Message, protocol::Patch>) {
                if (!active_) {
                    engine::debugPrint(
                        "Rejected packet: patch before the registration was accepted");
                    return;
                }
                engine::markStartupStep(engine::StartupStep::firstPatch);
                engine::remarkStartupStep(engine::StartupStep::pageReceived);
                PageModel::Changes changes;
                try {
                    // A patch the model rejects returns before pageChanged(), so the view is not
                    // told of it.
                    changes = model_.apply(decoded);
                } catch (const protocol::ProtocolError& error) {
                    engine::debugPrint(std::string("Rejected packet: ") + error.what());
                    return;
                }
                view_.pageChanged(model_, changes);
                engine::remarkStartupStep(engine::StartupStep::widgetsBuilt);
            } else if constexpr (std::is_same_v<Message, protocol::InvokeMethod>) {
                if (!active_) {
                    engine::debugPrint(
                        "Rejected packet: invoke_method before the registration was accepted");
                    return;
                }
                invoke(decoded.callId, decoded.id, decoded.method, decoded.args);
            } else if constexpr (std::is_same_v<Message, protocol::ProgramError>) {
                engine::debugPrint("The program rejected a packet: " + decoded.message);
            } else if constexpr (std::is_same_v<Message, protocol::SessionEnd>) {
                engine::debugPrint("The program ended the session: " + decoded.reason);
                // The model and the view are left as they are; later patches, calls, events and
                // answers stop until a registration is accepted again.
                active_ = false;
            }
        },
        message);
}

void ClientSession::accepted(int programVersion) {
    if (programVersion != protocol::kVersion) {
        refused(protocol::versionMismatchText(programVersion));
        return;
    }
    // Counting here as well as in connectionStarted() drops answers still pending from before a
    // second acceptance on the same connection.
    ++generation_;
    active_ = true;
    // Cleared before the view is told, so sessionStarted() does not receive the old session's
    // controls.
    model_.clear();
    view_.sessionStarted(model_);
    engine::markStartupStep(engine::StartupStep::clientRegistered);
    bootStatus_.set(
        BootStatus{.stage = BootStage::startingUp, .message = std::nullopt, .ready = true});
}

void ClientSession::refused(const std::string& text) {
    engine::debugPrint("The program refused the client: " + text);
    active_ = false;
    // The message makes the boot screen show its error view; a later acceptance takes it away by
    // setting no message.
    bootStatus_.set(BootStatus{.stage = BootStage::startingUp, .message = text, .ready = false});
    view_.registrationRefused(text);
}

void ClientSession::invoke(std::int64_t callId, ControlId id, const std::string& method,
                           const nlohmann::json& args) {
    // The generation is captured when the call arrives: if that is 4, and a reconnect and a new
    // acceptance move the counter to 6, the answer is dropped even though the session is active
    // again.
    auto reply = [this, owner = lifetime_.watch(), generation = generation_,
                  callId](const Packet& packet) {
        // Answers for a session that has gone would reach a program that no
        // longer waits for them.
        if (!owner.alive() || generation != generation_ || !active_) return;
        send_(packet);
    };
    auto control = model_.find(id);
    if (!control) {
        reply(protocol::encodeMethodError(callId, "Unknown control: " + std::to_string(id)));
        return;
    }
    control->invokeMethod(method, args)
        .then(
            [reply, callId](const nlohmann::json& result) {
                reply(protocol::encodeMethodResult(callId, result));
            },
            [reply, callId](std::exception_ptr error) {
                reply(protocol::encodeMethodError(callId, engine::describeError(error)));
            });
}

void ClientSession::sendEvent(ControlId id, const std::string& name, const nlohmann::json& data) {
    if (!active_) return;
    send_(protocol::encodeEvent(id, name, data));
}

}  // namespace corvane::client
