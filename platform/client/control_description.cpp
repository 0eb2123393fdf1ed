/*
 * Wraps one control's record with tolerant typed readers and links to the program in both
 * directions. The readers go through property() and give a fallback or nothing when the value is
 * missing, null or of another kind. triggerEvent() sends outward through the event sink, gated by
 * the record's own "on_" property, while invokeMethod() passes incoming calls to a listener and
 * turns its exceptions into failed futures. replace() swaps the record, then runs the change
 * listeners.
 */
#include "control_description.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace corvane::client {
namespace {

const std::vector<ControlId>& noChildren() {
    // children() returns a reference, so the result for an unused slot needs an object that
    // outlives the call.
    static const std::vector<ControlId> empty;
    return empty;
}

}  // namespace

ControlDescription::ControlDescription(protocol::ControlRecord record, EventSink eventSink)
    : record_(std::move(record)), eventSink_(std::move(eventSink)) {}

const std::vector<ControlId>& ControlDescription::children(const std::string& slot) const {
    auto found = record_.children.find(slot);
    return found == record_.children.end() ? noChildren() : found->second;
}

const nlohmann::json* ControlDescription::property(std::string_view name) const {
    auto found = record_.props.find(std::string(name));
    if (found == record_.props.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string ControlDescription::text(std::string_view name, const std::string& fallback) const {
    const auto* value = property(name);
    return value != nullptr && value->is_string() ? value->get<std::string>() : fallback;
}

std::optional<double> ControlDescription::number(std::string_view name) const {
    const auto* value = property(name);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    // Infinity and NaN count as absent, so callers get their fallback or nothing instead.
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

double ControlDescription::number(std::string_view name, double fallback) const {
    return number(name).value_or(fallback);
}

bool ControlDescription::boolean(std::string_view name, bool fallback) const {
    const auto* value = property(name);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<Colour> ControlDescription::colour(std::string_view name) const {
    const auto* value = property(name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return parseColour(value->get<std::string>());
}

bool ControlDescription::hasEventHandler(std::string_view name) const {
    // For "click" this reads "on_click"; a value other than JSON true means no handler.
    return boolean("on_" + std::string(name), false);
}

void ControlDescription::triggerEvent(const std::string& name, const nlohmann::json& data) const {
    // "disabled" takes input away (the layout wrapper), not events: a
    // disabled web view still tells the program that its page has loaded.
    if (!hasEventHandler(name)) return;
    if (eventSink_) eventSink_(record_.id, name, data);
}

ControlDescription::ListenerId ControlDescription::addInvokeMethodListener(
    InvokeMethodListener listener) {
    // Both kinds of listener draw on this counter, so ids grow in the order of adding and the last
    // map entry is the newest listener, which invokeMethod() relies on.
    const ListenerId id = nextListenerId_++;
    methodListeners_.emplace(id, std::move(listener));
    return id;
}

void ControlDescription::removeInvokeMethodListener(ListenerId id) { methodListeners_.erase(id); }

engine::Future<nlohmann::json> ControlDescription::invokeMethod(const std::string& method,
                                                                const nlohmann::json& arguments) {
    if (methodListeners_.empty()) {
        engine::Completer<nlohmann::json> failed;
        failed.completeError(std::make_exception_ptr(std::runtime_error(
            "Control " + std::to_string(record_.id) + " has no method " + method)));
        return failed.future();
    }
    // Copied: the listener may remove itself while it runs.
    auto listener = std::prev(methodListeners_.end())->second;
    // A listener may throw instead of returning a failed future; the caller sees a failed future
    // either way.
    try {
        return listener(method, arguments);
    } catch (...) {
        engine::Completer<nlohmann::json> failed;
        failed.completeError(std::current_exception());
        return failed.future();
    }
}

ControlDescription::ListenerId ControlDescription::addChangeListener(
    std::function<void()> listener) {
    const ListenerId id = nextListenerId_++;
    changeListeners_.emplace(id, std::move(listener));
    return id;
}

void ControlDescription::removeChangeListener(ListenerId id) { changeListeners_.erase(id); }

void ControlDescription::replace(protocol::ControlRecord record) {
    // Replaced first, so listeners read the new values. Pointers and references into the old
    // record, such as those from property() or children(), must not be kept across this call.
    record_ = std::move(record);
    std::vector<ListenerId> ids;
    // Ids are collected first because a listener may add or remove entries while it runs: one
    // removed before its turn is skipped, one added waits for the next replacement.
    for (const auto& [id, listener] : changeListeners_) ids.push_back(id);
    for (ListenerId id : ids) {
        auto found = changeListeners_.find(id);
        if (found == changeListeners_.end()) continue;
        auto listener = found->second;
        listener();
    }
}

}  // namespace corvane::client
