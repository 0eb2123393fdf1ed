/*
 * Runs setUpDesktop against a scripted window manager and checks which calls it makes, in which
 * order, and how its future ends. The fake records each call and holds the answer back, which
 * shows that a step waits for the one before it. Hiding the window leaves out the last two steps,
 * and a failing step ends the sequence.
 */
#include "platform/client/desktop_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "platform/plugins/channel_names.h"

namespace corvane::client {
namespace {

// The part of the sequence that runs whether or not the window is hidden; a visible start adds
// "show" and "focus" after it.
const std::vector<std::string> kRestoreSteps = {"ensureInitialized", "waitUntilReadyToShow",
                                                "setFullScreen", "unmaximize", "restore"};

// A window manager that records what it is asked and answers each call only
// when the test says so, as the real one answers once the window is ready.
class DesktopSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A value inherited from the environment of the test run would hide the window and make
        // the tests that expect "show" fail.
        unsetenv("TAVO_HIDE_WINDOW_ON_START");
        plugins_.setMethodCallHandler(
            plugins::channels::kWindowManager,
            [this](const std::string& method, const nlohmann::json& arguments) {
                // Recorded before the failure check, so a call that fails still appears as the
                // last entry.
                calls_.push_back(method);
                if (method == "setFullScreen") fullScreenArgument_ = arguments;
                if (method == failingMethod_) throw std::runtime_error("no window");
                pending_ = std::make_shared<engine::Completer<nlohmann::json>>();
                return pending_->future();
            });
    }
    void TearDown() override { unsetenv("TAVO_HIDE_WINDOW_ON_START"); }

    // Answers calls until the set-up stops asking.
    void answerEverything() {
        while (pending_) {
            // Moving the completer out empties pending_ before the answer is given. Completing it
            // can make the set-up ask its next question at once, which stores a new completer in
            // pending_; clearing it afterwards would lose that one and end the loop early.
            auto answering = std::move(pending_);
            answering->complete(nullptr);
        }
    }

    engine::ManualEventLoop loop_;
    engine::PluginMessenger plugins_;
    ClientContext context_{loop_, plugins_};
    std::vector<std::string> calls_;
    std::shared_ptr<engine::Completer<nlohmann::json>> pending_;
    std::optional<nlohmann::json> fullScreenArgument_;
    std::string failingMethod_;
};

TEST_F(DesktopSetupTest, RestoresTheWindowThenShowsAndFocusesItOneCallAfterAnother) {
    bool done = false;
    setUpDesktop(context_, false).then([&] { done = true; });
    EXPECT_EQ(calls_, std::vector<std::string>{"ensureInitialized"})
        << "the next call waits for the answer";
    answerEverything();
    auto expected = kRestoreSteps;
    expected.insert(expected.end(), {"show", "focus"});
    EXPECT_EQ(calls_, expected);
    EXPECT_EQ(fullScreenArgument_, (nlohmann::json{{"isFullScreen", false}}));
    EXPECT_TRUE(done);
}

TEST_F(DesktopSetupTest, AHiddenWindowIsRestoredButNeitherShownNorFocused) {
    struct Case {
        const char* name;
        bool hideFlag;
        const char* environment;  // TAVO_HIDE_WINDOW_ON_START, or null when unset
    };
    // The variable counts by being set, not by its value: an empty text and "0" both hide the
    // window.
    for (const Case& hidden :
         {Case{"build flag", true, nullptr}, Case{"environment, empty", false, ""},
          Case{"environment, any text", false, "0"}}) {
        SCOPED_TRACE(hidden.name);
        // All cases share one fixture, so the calls of the previous case have to go before the
        // exact comparison below.
        calls_.clear();
        if (hidden.environment != nullptr)
            setenv("TAVO_HIDE_WINDOW_ON_START", hidden.environment, 1);
        bool done = false;
        setUpDesktop(context_, hidden.hideFlag).then([&] { done = true; });
        answerEverything();
        EXPECT_EQ(calls_, kRestoreSteps);
        EXPECT_TRUE(done);
        unsetenv("TAVO_HIDE_WINDOW_ON_START");
    }
}

TEST_F(DesktopSetupTest, AFailingStepFailsTheSetUpAndStopsThere) {
    // "unmaximize" is the fourth restore step, so four calls are recorded and "restore", "show"
    // and "focus" are never asked for.
    failingMethod_ = "unmaximize";
    std::string failure;
    setUpDesktop(context_, false)
        .then([] { FAIL() << "the set-up cannot succeed"; },
              [&](std::exception_ptr error) {
                  try {
                      std::rethrow_exception(error);
                  } catch (const std::exception& caught) {
                      failure = caught.what();
                  }
              });
    answerEverything();
    EXPECT_EQ(failure, "no window");
    EXPECT_EQ(calls_.back(), "unmaximize");
    EXPECT_EQ(calls_.size(), 4U);
}

TEST_F(DesktopSetupTest, WithoutAWindowManagerTheSetUpFails) {
    // An empty handler takes the place of the one from SetUp. The failure has to arrive without
    // answerEverything, since no call is waiting for an answer.
    plugins_.setMethodCallHandler(plugins::channels::kWindowManager, {});
    bool failed = false;
    setUpDesktop(context_, false).then([] {}, [&](std::exception_ptr) { failed = true; });
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace corvane::client
