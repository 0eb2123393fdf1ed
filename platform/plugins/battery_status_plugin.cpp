/*
 * Answers the "battery" call with a chain of asynchronous D-Bus steps: battery asks for the system
 * bus, onBus sends UPower a GetAll request, and onProperties turns the reply into JSON for
 * batteryFromProperties. One heap-allocated Completer travels along the chain as the callbacks'
 * user data, and the callback that holds it last completes and deletes it. A failure at any step
 * completes the same future with an error, so the caller has one place to look.
 */
#include "battery_status_plugin.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

// UPower answers at once when it runs; a bus that does not answer must not
// keep the program waiting.
constexpr int kCallMilliseconds = 5000;

using Completer = engine::Completer<nlohmann::json>;

// Puts the same opening before each reason and delivers it through the future, because the
// callbacks have no caller to throw to.
void fail(Completer& answer, const std::string& why) {
    answer.completeError(
        std::make_exception_ptr(std::runtime_error("The battery is not available: " + why)));
}

// Takes over the error and frees it, so it must be the last use of that error. A null error gives
// "unknown reason".
std::string messageOf(GError* error) {
    std::string message = error != nullptr ? error->message : "unknown reason";
    if (error != nullptr) g_error_free(error);
    return message;
}

void onProperties(GObject* bus, GAsyncResult* result, gpointer data) {
    // Takes back the Completer that onBus released; it is deleted on every way out of this
    // function.
    std::unique_ptr<Completer> answer(static_cast<Completer*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply == nullptr) {
        // The error's kind has to be read before messageOf frees it. Both codes mean that nobody
        // owns UPower's bus name, which gets a plainer text than a timeout or a refused call.
        const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        const auto message = messageOf(error);
        fail(*answer, absent ? "UPower does not run on this machine"
                             : "UPower did not answer (" + message + ")");
        return;
    }
    nlohmann::json properties = nlohmann::json::object();
    GVariant* all = g_variant_get_child_value(reply, 0);
    GVariantIter iterator;
    g_variant_iter_init(&iterator, all);
    const char* name = nullptr;
    GVariant* value = nullptr;
    // "&s" lends the key from the dictionary, while "v" hands out a new reference to the value. So
    // each value is released in the loop, and the dictionary must outlive it.
    while (g_variant_iter_next(&iterator, "{&sv}", &name, &value)) {
        // Values of other types are dropped. These three cover what batteryFromProperties reads:
        // IsPresent as a boolean, Percentage as a double and State as an unsigned number.
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            properties[name] = static_cast<bool>(g_variant_get_boolean(value));
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
            properties[name] = g_variant_get_double(value);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
            properties[name] = g_variant_get_uint32(value);
        }
        g_variant_unref(value);
    }
    g_variant_unref(all);
    g_variant_unref(reply);
    // An exception must not escape into GLib's C code, so it becomes the answer's error, such as
    // "The battery is not available: this machine has no battery".
    try {
        answer->complete(BatteryStatusPlugin::batteryFromProperties(properties));
    } catch (const std::exception& problem) {
        fail(*answer, problem.what());
    }
}

void onBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Completer> answer(static_cast<Completer*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        fail(*answer, "there is no system bus to ask UPower on (" + messageOf(error) + ")");
        return;
    }
    // GDBus turns a reply of any type but "(a{sv})" into an error, so onProperties can take child
    // 0 as the dictionary. release() passes the Completer on to that callback.
    g_dbus_connection_call(
        bus, "org.freedesktop.UPower", "/org/freedesktop/UPower/devices/DisplayDevice",
        "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", "org.freedesktop.UPower.Device"), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, &onProperties, answer.release());
    // Drops only the reference from g_bus_get_finish; the pending call holds its own.
    g_object_unref(bus);
}

}  // namespace

void BatteryStatusPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    registrar.messenger().setMethodCallHandler(
        channels::kBatteryStatus,
        [](const std::string& method, const nlohmann::json&) -> engine::Future<nlohmann::json> {
            // battery is static, so the handler captures nothing and does not depend on the plugin
            // object added below.
            if (method == "battery") return battery();
            return engine::failed(std::make_exception_ptr(
                engine::MethodNotImplemented(channels::kBatteryStatus, method)));
        });
    registrar.addPlugin(std::make_unique<BatteryStatusPlugin>());
}

engine::Future<nlohmann::json> BatteryStatusPlugin::battery() {
    auto* answer = new Completer();
    // The future is taken before the request starts, since the Completer belongs to onBus from
    // then on.
    auto future = answer->future();
    g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, &onBus, answer);
    return future;
}

nlohmann::json BatteryStatusPlugin::batteryFromProperties(const nlohmann::json& properties) {
    const auto present = properties.find("IsPresent");
    // A missing or mistyped IsPresent counts as no battery, the same as false.
    if (present == properties.end() || !present->is_boolean() || !present->get<bool>()) {
        throw std::runtime_error("this machine has no battery");
    }
    const auto level = properties.find("Percentage");
    const auto state = properties.find("State");
    if (level == properties.end() || !level->is_number() || state == properties.end() ||
        !state->is_number_unsigned()) {
        throw std::runtime_error("UPower gave no charge level and state");
    }
    static constexpr const char* kStates[] = {
        "unknown", "charging",       "discharging",      "empty",
        "full",    "pending_charge", "pending_discharge"};
    // State indexes the table, whose entries run from 0 to 6; a larger number reads as "unknown".
    // With Percentage 80 and State 1 the result is level 80, "charging", true. State 5,
    // "pending_charge", also sets the charging flag, while State 6 gives "pending_discharge" and
    // false.
    const auto number = state->get<unsigned>();
    const char* name = number < std::size(kStates) ? kStates[number] : "unknown";
    return {
        {"level", level->get<double>()}, {"state", name}, {"charging", number == 1 || number == 5}};
}

}  // namespace corvane::plugins
