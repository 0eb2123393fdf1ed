#include "key_value_preferences_plugin.h"

#include <stdexcept>
#include <utility>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

const std::string& textArgument(const nlohmann::json& arguments, const char* method,
                                const char* name) {
    const auto found = arguments.find(name);
    const std::string* text =
        found == arguments.end() ? nullptr : found->get_ptr<const std::string*>();
    if (text == nullptr) {
        throw std::invalid_argument(std::string(method) + " needs a text argument \"" + name +
                                    "\"");
    }
    return *text;
}

const std::string& keyArgument(const nlohmann::json& arguments, const char* method) {
    const auto& key = textArgument(arguments, method, "key");
    if (key.empty()) throw std::invalid_argument(std::string(method) + " needs a non-empty key");
    return key;
}

}  // namespace

void KeyValuePreferencesPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<KeyValuePreferencesPlugin>(new KeyValuePreferencesPlugin());
    registrar.messenger().setMethodCallHandler(
        channels::kKeyValuePreferences,
        [self = plugin.get()](const std::string& method, const nlohmann::json& arguments) {
            return self->handle(method, arguments);
        });
    registrar.addPlugin(std::move(plugin));
}

engine::Future<nlohmann::json> KeyValuePreferencesPlugin::handle(const std::string& method,
                                                                 const nlohmann::json& arguments) {
    if (method == "open") {
        const auto& path = textArgument(arguments, "open", "path");
        if (path.empty() || path.front() != '/') {
            throw std::invalid_argument("open needs an absolute \"path\"");
        }
        file_.emplace(path);
        values_.reset();
        return engine::answered();
    }
    if (method == "get") {
        const auto& key = keyArgument(arguments, "get");
        const auto& set = values();
        const auto found = set.find(key);
        if (found == set.end()) return engine::answered({{"found", false}});
        return engine::answered({{"found", true}, {"value", *found}});
    }
    if (method == "set") {
        const auto& key = keyArgument(arguments, "set");
        const auto value = arguments.find("value");
        if (value == arguments.end()) throw std::invalid_argument("set needs a \"value\"");
        auto changed = values();
        changed[key] = *value;
        commit(std::move(changed));
        return engine::answered();
    }
    if (method == "remove") {
        const auto& key = keyArgument(arguments, "remove");
        auto changed = values();
        if (changed.erase(key) == 0) return engine::answered(false);
        commit(std::move(changed));
        return engine::answered(true);
    }
    if (method == "keys") {
        nlohmann::json keys = nlohmann::json::array();
        // An object's keys come sorted.
        for (const auto& entry : values().items()) keys.push_back(entry.key());
        return engine::answered(std::move(keys));
    }
    if (method == "clear") {
        if (!values().empty()) commit(nlohmann::json::object());
        return engine::answered();
    }
    return engine::failed(std::make_exception_ptr(
        engine::MethodNotImplemented(channels::kKeyValuePreferences, method)));
}

nlohmann::json& KeyValuePreferencesPlugin::values() {
    if (!file_) {
        throw std::runtime_error(
            "The preferences are not available: the app's data folder is not known");
    }
    if (!values_) {
        try {
            values_ = file_->load();
        } catch (const CorruptPreferencesFile&) {
            // Set aside already: the calls after this one work on an empty
            // set, this one tells the program what happened.
            values_ = nlohmann::json::object();
            throw;
        }
    }
    return *values_;
}

void KeyValuePreferencesPlugin::commit(nlohmann::json changed) {
    file_->save(changed);
    values_ = std::move(changed);
}

}  // namespace corvane::plugins
