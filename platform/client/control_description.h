#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/client/window/colour.h"
#include "platform/engine/future.h"
#include "protocol_messages.h"

namespace corvane::client {

using protocol::ControlId;

// The client's record of one control the program placed: its id and type,
// its properties, and the ways back to the program (events, method results).
// Replaced whole by each patch that names its id; the object itself stays,
// so widgets keep listening to it. UI thread only.
class ControlDescription {
  public:
    // Sends one event to the program.
    using EventSink =
        std::function<void(ControlId id, const std::string& name, const nlohmann::json& data)>;
    // Carries out one method the program called; the future's value is the
    // result, its error text the failure.
    using InvokeMethodListener = std::function<engine::Future<nlohmann::json>(
        const std::string& method, const nlohmann::json& arguments)>;
    using ListenerId = std::uint64_t;

    ControlDescription(protocol::ControlRecord record, EventSink eventSink);
    ControlDescription(const ControlDescription&) = delete;
    ControlDescription& operator=(const ControlDescription&) = delete;

    ControlId id() const { return record_.id; }
    const std::string& type() const { return record_.type; }
    const nlohmann::json& props() const { return record_.props; }
    // Child ids of `slot`, empty when the control does not use it.
    const std::vector<ControlId>& children(const std::string& slot) const;
    const std::map<std::string, std::vector<ControlId>>& slots() const { return record_.children; }
    // The description as the program sent it (and edited it since).
    const protocol::ControlRecord& record() const { return record_; }

    // The property, or null when absent or JSON null (both mean the default).
    const nlohmann::json* property(std::string_view name) const;
    std::string text(std::string_view name, const std::string& fallback = {}) const;
    double number(std::string_view name, double fallback) const;
    std::optional<double> number(std::string_view name) const;
    bool boolean(std::string_view name, bool fallback) const;
    // The property read as a colour of the client's notation; absent when
    // missing or not a colour.
    std::optional<Colour> colour(std::string_view name) const;

    // True when the property "on_" + `name` is true.
    bool hasEventHandler(std::string_view name) const;
    // Sends the event, but only while the control handles it.
    void triggerEvent(const std::string& name, const nlohmann::json& data = nullptr) const;

    ListenerId addInvokeMethodListener(InvokeMethodListener listener);
    void removeInvokeMethodListener(ListenerId id);
    // The listener added last answers; without one the call fails with
    // "Control ID has no method NAME".
    engine::Future<nlohmann::json> invokeMethod(const std::string& method,
                                                const nlohmann::json& arguments);

    // Told after each replacement of the description.
    ListenerId addChangeListener(std::function<void()> listener);
    void removeChangeListener(ListenerId id);

    // The page model's: replaces the record (same id) and tells listeners.
    void replace(protocol::ControlRecord record);

  private:
    // What the program said last.
    protocol::ControlRecord record_;
    // Where events go.
    EventSink eventSink_;
    // Method listeners by id, in the order added.
    std::map<ListenerId, InvokeMethodListener> methodListeners_;
    // Change listeners by id, in the order added.
    std::map<ListenerId, std::function<void()>> changeListeners_;
    // Id for the next listener of either kind.
    ListenerId nextListenerId_ = 1;
};

}  // namespace corvane::client
