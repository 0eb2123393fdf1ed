/*
 * Answers calls that read or change a set of JSON values kept in one file. Except for "open",
 * which names the file and must come first, handle turns each known call into a piece of work,
 * enqueue queues it and runWaiting gives it its turn on the loaded set. Work that changes nothing
 * answers at once; a change holds the queue until save has written it on another thread and posted
 * the result back to the loop. That thread works on its own copies and leaves the plugin's members
 * alone, so they need no lock.
 */
#include "key_value_preferences_plugin.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

using nlohmann::json;

// The reference points into the arguments, so it must be copied to outlive them. A missing name
// and a value that is not text fail alike, as get_ptr gives null for another type.
const std::string& textArgument(const json& arguments, const char* method, const char* name) {
    const auto found = arguments.find(name);
    const std::string* text =
        found == arguments.end() ? nullptr : found->get_ptr<const std::string*>();
    if (text == nullptr) {
        throw std::invalid_argument(std::string(method) + " needs a text argument \"" + name +
                                    "\"");
    }
    return *text;
}

// Returns a copy, because queued work may run after the arguments are gone. It is called while the
// work is being built, so a bad key throws before anything is queued.
std::string keyArgument(const json& arguments, const char* method) {
    const auto& key = textArgument(arguments, method, "key");
    if (key.empty()) throw std::invalid_argument(std::string(method) + " needs a non-empty key");
    return key;
}

}  // namespace

void KeyValuePreferencesPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin =
        std::unique_ptr<KeyValuePreferencesPlugin>(new KeyValuePreferencesPlugin(registrar.loop()));
    // The bare pointer stays good when the unique_ptr moves into the registrar below, as the
    // object itself stays put.
    registrar.messenger().setMethodCallHandler(
        channels::kKeyValuePreferences,
        [self = plugin.get()](const std::string& method, const json& arguments) {
            return self->handle(method, arguments);
        });
    registrar.addPlugin(std::move(plugin));
}

KeyValuePreferencesPlugin::KeyValuePreferencesPlugin(engine::EventLoop& loop) : loop_(loop) {}

engine::Future<json> KeyValuePreferencesPlugin::handle(const std::string& method,
                                                       const json& arguments) {
    if (method == "open") {
        const auto& path = textArgument(arguments, "open", "path");
        if (path.empty() || path.front() != '/') {
            throw std::invalid_argument("open needs an absolute \"path\"");
        }
        file_.emplace(path);
        // Nothing is read here, so a corrupt file fails a later call and not this one.
        values_.reset();
        return engine::answered();
    }
    if (method == "get") {
        return enqueue([key = keyArgument(arguments, "get")](const json& values) {
            const auto found = values.find(key);
            // The flag tells an absent key from one whose stored value is null.
            if (found == values.end()) return Outcome{{{"found", false}}, std::nullopt};
            return Outcome{{{"found", true}, {"value", *found}}, std::nullopt};
        });
    }
    if (method == "set") {
        auto key = keyArgument(arguments, "set");
        const auto value = arguments.find("value");
        if (value == arguments.end()) throw std::invalid_argument("set needs a \"value\"");
        return enqueue([key = std::move(key), value = *value](const json& values) {
            // Works on a copy, so a failed save leaves the loaded set as it was. With {"a":1}
            // loaded, setting b to 2 yields {"a":1,"b":2}, while values_ stays {"a":1} until the
            // file is written.
            auto changed = values;
            changed[key] = value;
            return Outcome{nullptr, std::move(changed)};
        });
    }
    if (method == "remove") {
        return enqueue([key = keyArgument(arguments, "remove")](const json& values) {
            if (!values.contains(key)) return Outcome{false, std::nullopt};
            auto changed = values;
            changed.erase(key);
            return Outcome{true, std::move(changed)};
        });
    }
    if (method == "keys") {
        return enqueue([](const json& values) {
            json keys = json::array();
            // An object's keys come sorted.
            for (const auto& entry : values.items()) keys.push_back(entry.key());
            return Outcome{std::move(keys), std::nullopt};
        });
    }
    if (method == "clear") {
        return enqueue([](const json& values) {
            if (values.empty()) return Outcome{nullptr, std::nullopt};
            return Outcome{nullptr, json::object()};
        });
    }
    return engine::failed(std::make_exception_ptr(
        engine::MethodNotImplemented(channels::kKeyValuePreferences, method)));
}

engine::Future<json> KeyValuePreferencesPlugin::enqueue(Work work) {
    auto answer = std::make_shared<engine::Completer<json>>();
    auto future = answer->future();
    waiting_.push_back(Call{std::move(work), answer});
    runWaiting();
    return future;
}

// A change makes save raise saving_, which ends the loop; the report of the finished save calls
// this again. So of two queued sets the second starts from the result of the first and does not
// lose its key.
void KeyValuePreferencesPlugin::runWaiting() {
    while (!saving_ && !waiting_.empty()) {
        Call call = std::move(waiting_.front());
        waiting_.pop_front();
        Outcome outcome;
        try {
            outcome = call.work(values());
        } catch (...) {
            call.answer->completeError(std::current_exception());
            continue;
        }
        if (outcome.changed) {
            save(std::move(*outcome.changed), std::move(outcome.answer), std::move(call.answer));
        } else {
            call.answer->complete(std::move(outcome.answer));
        }
    }
}

void KeyValuePreferencesPlugin::save(json changed, json answer,
                                     std::shared_ptr<engine::Completer<json>> completer) {
    saving_ = true;
    // Shared, so that the thread can write the set and the loop can then move it into values_
    // without copying it again.
    auto job = std::make_shared<json>(std::move(changed));
    // The loop outlives the plugin; the plugin itself is looked at only on
    // the loop, once its watcher says it is still there.
    std::thread([this, &loop = loop_, file = *file_, job, answer = std::move(answer),
                 completer = std::move(completer), owner = lifetime_.watch()]() mutable {
        std::exception_ptr failure;
        try {
            file.save(*job);
        } catch (...) {
            failure = std::current_exception();
        }
        loop.post([this, job, answer = std::move(answer), completer = std::move(completer),
                   owner = std::move(owner), failure]() {
            // Must come before any use of the plugin, which may have been destroyed while the file
            // was being written.
            if (!owner.alive()) return;
            saving_ = false;
            if (failure != nullptr) {
                completer->completeError(failure);
            } else {
                values_ = std::move(*job);
                completer->complete(answer);
            }
            runWaiting();
        });
    }).detach();
}

// A load that fails for a reason other than corruption leaves values_ unset, so the next call
// tries the file again.
const json& KeyValuePreferencesPlugin::values() {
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
            values_ = json::object();
            throw;
        }
    }
    return *values_;
}

}  // namespace corvane::plugins
