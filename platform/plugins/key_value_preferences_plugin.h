#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "common/lifetime_flag.h"
#include "platform/engine/plugin_registry.h"
#include "preferences_file.h"

namespace corvane::plugins {

// Keeps the app's key-value preferences (JSON values under text keys) in
// one file of the app's data folder, which the UI side names with "open"
// once it knows the app. The set is read on first use. Calls take their
// turn one after the other; a change is saved whole on a thread of its own
// (an fsync may wait for the disk, the UI must not) and its call answers
// once it is on disk. A change that cannot be saved is dropped and its call
// fails; the calls after it work on the set as it is on disk.
class KeyValuePreferencesPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

  private:
    // What one call makes of the set: its answer, and the set it leaves
    // when it changes it.
    struct Outcome {
        nlohmann::json answer;
        std::optional<nlohmann::json> changed;
    };
    using Work = std::function<Outcome(const nlohmann::json& values)>;
    struct Call {
        Work work;
        std::shared_ptr<engine::Completer<nlohmann::json>> answer;
    };

    explicit KeyValuePreferencesPlugin(engine::EventLoop& loop);
    engine::Future<nlohmann::json> handle(const std::string& method,
                                          const nlohmann::json& arguments);
    engine::Future<nlohmann::json> enqueue(Work work);
    // Runs the waiting calls until one has a change to save.
    void runWaiting();
    void save(nlohmann::json changed, nlohmann::json answer,
              std::shared_ptr<engine::Completer<nlohmann::json>> completer);
    // The set as on disk; throws what loading it throws.
    const nlohmann::json& values();

    // Where a finished save reports back.
    engine::EventLoop& loop_;
    // The file, once "open" has named it.
    std::optional<PreferencesFile> file_;
    // The set as on disk, once loaded.
    std::optional<nlohmann::json> values_;
    // Calls waiting for their turn, and whether a save is under way.
    std::deque<Call> waiting_;
    bool saving_ = false;
    // A save that ends after the plugin has gone reports to nobody.
    common::LifetimeFlag lifetime_;
};

}  // namespace corvane::plugins
