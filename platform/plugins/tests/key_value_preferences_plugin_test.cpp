/*
 * Drives the key-value preferences plugin through its channel, against a file in a scratch folder.
 * A registrar without a view holds the plugin, the messenger and a hand-turned event loop; saves
 * finish on other threads and report through that loop, so outcome() must turn it until an answer
 * is there. open names the file and comes before the other calls, except where a test is about its
 * absence. The checks look at the answers and, where it matters, at the file itself.
 */
#include "platform/plugins/key_value_preferences_plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "platform/plugins/channel_names.h"
#include "tests/support/corvane_test_support/scratch_folder.h"

namespace corvane::plugins {
namespace {

using nlohmann::json;
using test_support::readFile;
using test_support::ScratchFolder;
using test_support::writeFile;

// A registrar without a view: the preferences never ask for one.
class ViewlessRegistrar : public engine::PluginRegistrar {
  public:
    engine::PluginMessenger& messenger() override { return messenger_; }
    Gtk::Widget& view() override { throw std::logic_error("no view in this test"); }
    engine::ManualEventLoop& loop() override { return loop_; }
    void addPlugin(std::unique_ptr<engine::Plugin> plugin) override {
        plugins_.push_back(std::move(plugin));
    }

  private:
    engine::PluginMessenger messenger_;
    engine::ManualEventLoop loop_;
    // Declared last and so destroyed first: the plugins go while the loop and the messenger they
    // were registered with still exist.
    std::vector<std::unique_ptr<engine::Plugin>> plugins_;
};

// The answer as JSON, or {"error": text}, once the saves it waits for have
// reported back to `loop`.
json outcome(const engine::Future<json>& future, engine::ManualEventLoop& loop) {
    // At most 100 turns, so a call that is never answered ends in the error "no answer" instead of
    // hanging the test.
    for (int turn = 0; turn < 100 && !future.isCompleted(); ++turn) {
        loop.waitForPostedTask(std::chrono::milliseconds(100));
    }
    json result = {{"error", "no answer"}};
    // For a completed future the callbacks run within then(), which is why result can be returned
    // right after it.
    future.then([&](const json& value) { result = value; },
                [&](std::exception_ptr error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& failure) {
                        result = {{"error", failure.what()}};
                    }
                });
    return result;
}

// Gives each test its own folder and a plugin registered but not yet opened. registrar_ is the
// last member, so the plugin is destroyed before the scratch folder.
class KeyValuePreferencesPluginTest : public ::testing::Test {
  protected:
    KeyValuePreferencesPluginTest() {
        KeyValuePreferencesPlugin::registerWithRegistrar(registrar_);
    }

    // Sends one call and waits for its answer, so calls made through it do not overlap. A method
    // with nothing to tell answers null, which the tests compare with nullptr.
    json call(const std::string& method, const json& arguments = json::object()) {
        return outcome(
            registrar_.messenger().invokeMethod(channels::kKeyValuePreferences, method, arguments),
            registrar_.loop());
    }

    void open() { ASSERT_EQ(call("open", {{"path", path_.string()}}), nullptr); }

    ScratchFolder folder_;
    std::filesystem::path path_ = folder_ / "org.example.notes" / "preferences.json";
    ViewlessRegistrar registrar_;
};

// A stored null and a missing key must stay apart: get of "nothing" answers found true with the
// value null, while "theme" before its set answers found false with no value at all.
TEST_F(KeyValuePreferencesPluginTest, SetGetRemoveKeysClearKeepTheFileInStep) {
    open();
    EXPECT_EQ(call("get", {{"key", "theme"}}), json({{"found", false}}));
    EXPECT_EQ(call("set", {{"key", "theme"}, {"value", "dark"}}), nullptr);
    EXPECT_EQ(call("set", {{"key", "notes"}, {"value", json::parse(R"(["a", {"b": null}])")}}),
              nullptr);
    EXPECT_EQ(call("set", {{"key", "nothing"}, {"value", nullptr}}), nullptr);
    EXPECT_EQ(call("get", {{"key", "theme"}}), json({{"found", true}, {"value", "dark"}}));
    EXPECT_EQ(call("get", {{"key", "nothing"}}), json({{"found", true}, {"value", nullptr}}));
    // Sorted by name, not by insertion: theme was set first and comes last.
    EXPECT_EQ(call("keys"), json::parse(R"(["notes", "nothing", "theme"])"));
    EXPECT_EQ(json::parse(readFile(path_)),
              json::parse(R"({"nothing": null, "notes": ["a", {"b": null}], "theme": "dark"})"));

    EXPECT_EQ(call("remove", {{"key", "theme"}}), true);
    // The answer tells whether the key was there, so the second removal gives false and is no
    // error.
    EXPECT_EQ(call("remove", {{"key", "theme"}}), false);
    EXPECT_EQ(json::parse(readFile(path_)).contains("theme"), false);

    // A new start reads what the last one kept.
    ViewlessRegistrar again;
    KeyValuePreferencesPlugin::registerWithRegistrar(again);
    // The answer to open is not waited for: keys queues behind it and still sees the loaded set.
    again.messenger().invokeMethod(channels::kKeyValuePreferences, "open",
                                   {{"path", path_.string()}});
    EXPECT_EQ(outcome(again.messenger().invokeMethod(channels::kKeyValuePreferences, "keys"),
                      again.loop()),
              json::parse(R"(["notes", "nothing"])"));

    EXPECT_EQ(call("clear"), nullptr);
    EXPECT_EQ(call("keys"), json::array());
    // Clearing leaves a file holding an empty object; it does not delete the file.
    EXPECT_EQ(json::parse(readFile(path_)), json::object());
}

// A missing key and one of the wrong type, such as 7, share a message, while an empty key has its
// own. A set without a value is refused too, since leaving it out is not the same as giving null.
TEST_F(KeyValuePreferencesPluginTest, BadArgumentsAndUnknownMethodsFailWithTheirReason) {
    open();
    const struct {
        const char* method;
        json arguments;
        const char* error;
    } cases[] = {
        {"get", json::object(), "get needs a text argument \"key\""},
        {"get", {{"key", 7}}, "get needs a text argument \"key\""},
        {"set", {{"key", ""}, {"value", 1}}, "set needs a non-empty key"},
        {"set", {{"key", "a"}}, "set needs a \"value\""},
        {"remove", {{"key", nullptr}}, "remove needs a text argument \"key\""},
        {"open", {{"path", "relative/preferences.json"}}, "open needs an absolute \"path\""},
        {"share", json::object(),
         "No plugin implements share on channel corvane/key_value_preferences"},
    };
    for (const auto& bad : cases) {
        EXPECT_EQ(call(bad.method, bad.arguments), json({{"error", bad.error}})) << bad.method;
    }
    // Neither open nor a refused call writes, so no file has come into being.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(KeyValuePreferencesPluginTest, BeforeTheAppIsKnownEveryCallSaysWhy) {
    EXPECT_EQ(
        call("keys"),
        json({{"error", "The preferences are not available: the app's data folder is not known"}}));
}

TEST_F(KeyValuePreferencesPluginTest, ACorruptFileFailsTheFirstCallThenTheEmptySetWorks) {
    writeFile(path_, R"({"theme": "dark", )");
    open();
    // open itself answered null although the file is corrupt. The failure is held for the next
    // call, reported once, and gone by the second get below.
    const auto first = call("get", {{"key", "theme"}});
    ASSERT_TRUE(first.contains("error"));
    EXPECT_EQ(first["error"], "The preferences file " + path_.string() +
                                  " is corrupt (it is not valid JSON); it was kept as " +
                                  path_.string() + ".corrupt-1 and the preferences start empty.");
    EXPECT_EQ(readFile(path_.string() + ".corrupt-1"), R"({"theme": "dark", )");
    EXPECT_EQ(call("get", {{"key", "theme"}}), json({{"found", false}}));
    EXPECT_EQ(call("set", {{"key", "theme"}, {"value", "light"}}), nullptr);
    EXPECT_EQ(json::parse(readFile(path_)), json({{"theme", "light"}}));
}

TEST_F(KeyValuePreferencesPluginTest, AChangeThatCannotBeSavedIsUndone) {
    open();
    ASSERT_EQ(call("set", {{"key", "kept"}, {"value", 1}}), nullptr);
    // The file's place becomes a folder: the next save cannot replace it.
    std::filesystem::remove(path_);
    // A plain file cannot be renamed over a folder, so each save from here on fails.
    std::filesystem::create_directories(path_ / "inside");
    const auto failed = call("set", {{"key", "lost"}, {"value", 2}});
    ASSERT_TRUE(failed.contains("error"));
    EXPECT_NE(failed["error"].get<std::string>().find("Cannot save the preferences to"),
              std::string::npos);
    EXPECT_EQ(call("keys"), json::parse(R"(["kept"])"));
    EXPECT_TRUE(call("remove", {{"key", "kept"}}).contains("error"));
    // The failed removal put the value back. It can only come from memory, as the path is now a
    // folder.
    EXPECT_EQ(call("get", {{"key", "kept"}}), json({{"found", true}, {"value", 1}}));
}

}  // namespace
}  // namespace corvane::plugins

namespace corvane::plugins {
namespace {

// Five calls are sent without waiting: a=1 and b=2 are set, get a gives 1, remove a gives true,
// and keys is left with b alone. A get that overtook the first set would answer found false, and a
// keys that overtook the removal would list a as well.
TEST_F(KeyValuePreferencesPluginTest, CallsMadeTogetherTakeTheirTurnsInOrder) {
    open();
    auto& plugins = registrar_.messenger();
    const auto channel = channels::kKeyValuePreferences;
    // None of these waits for the one before: the second set starts while
    // the first is still being saved, the reads come after both.
    auto first = plugins.invokeMethod(channel, "set", {{"key", "a"}, {"value", 1}});
    auto second = plugins.invokeMethod(channel, "set", {{"key", "b"}, {"value", 2}});
    auto read = plugins.invokeMethod(channel, "get", {{"key", "a"}});
    auto removed = plugins.invokeMethod(channel, "remove", {{"key", "a"}});
    auto keys = plugins.invokeMethod(channel, "keys");
    // Saves run on threads of their own and answer through the loop.
    EXPECT_FALSE(first.isCompleted());
    EXPECT_EQ(outcome(keys, registrar_.loop()), json::parse(R"(["b"])"));
    EXPECT_EQ(outcome(first, registrar_.loop()), nullptr);
    EXPECT_EQ(outcome(second, registrar_.loop()), nullptr);
    EXPECT_EQ(outcome(read, registrar_.loop()), json({{"found", true}, {"value", 1}}));
    EXPECT_EQ(outcome(removed, registrar_.loop()), true);
    EXPECT_EQ(json::parse(readFile(path_)), json({{"b", 2}}));
}

}  // namespace
}  // namespace corvane::plugins
