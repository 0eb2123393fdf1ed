/*
 * Drives the three start-up state machines without widgets: the boot host, the packaged app and
 * the boot overlay. All of them work on a `BootStatusHolder`, so the tests read outcomes from it
 * or feed statuses into it. A `Completer` stands in for work in progress and lets a test choose
 * when it ends, while `ManualEventLoop` moves time only when told to. Each state object is
 * constructed first and starts its work in `initialise`; `dispose`, where there is one, cuts it
 * off from the tree.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "shell/boot_host_state.h"
#include "shell/boot_overlay_state.h"
#include "shell/prod_app_state.h"

namespace corvane::shell {
namespace {

using namespace std::chrono_literals;
using client::BootStage;
using client::BootStatus;
using client::BootStatusHolder;

// Wraps the text as an exception pointer, the form in which a future carries its error; the text
// must come out again as the status's message.
std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(std::runtime_error(text));
}

// --- Boot host ---

TEST(BootHostState, APreparedAppIsStartedAndBuiltWhileStartingUp) {
    BootStatusHolder holder;
    engine::Completer<std::string> preparing;
    int rebuilds = 0;
    BootHostState state(
        holder, {.prepareApp = [&] { return preparing.future(); }, .rebuild = [&] { ++rebuilds; }});
    state.initialise();
    EXPECT_FALSE(state.started()) << "the app layer waits for preparation";

    // A fresh holder already says starting up, so it is moved to another stage first; otherwise
    // the stage checked below would prove nothing.
    holder.set(BootStatus{BootStage::preparing, std::nullopt, false});
    preparing.complete(std::string());
    EXPECT_TRUE(state.started());
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(holder.value(), (BootStatus{BootStage::startingUp, std::nullopt, false}));
}

TEST(BootHostState, AFailedPreparationShowsItsTextWhilePreparingAndNeverBuilds) {
    BootStatusHolder holder;
    int rebuilds = 0;
    BootHostState state(holder, {.prepareApp =
                                     [] {
                                         engine::Completer<std::string> failed;
                                         failed.completeError(failure("Permission denied: /data"));
                                         return failed.future();
                                     },
                                 .rebuild = [&] { ++rebuilds; }});
    state.initialise();
    EXPECT_FALSE(state.started());
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(holder.value(),
              (BootStatus{BootStage::preparing, std::string("Permission denied: /data"), false}));
}

TEST(BootHostState, APreparationThatThrowsAtOnceIsAFailureToo) {
    BootStatusHolder holder;
    // The return type is spelled out because a lambda that only throws would deduce void and not
    // fit the hook.
    BootHostState state(holder, {.prepareApp = []() -> engine::Future<std::string> {
                                     throw std::runtime_error("no");
                                 },
                                 .rebuild = [] {}});
    state.initialise();
    EXPECT_EQ(holder.value().message, "no");
    EXPECT_EQ(holder.value().stage, BootStage::preparing);
}

TEST(BootHostState, AHostThatLeftTheTreeStillSetsTheStatusButIsNotRebuilt) {
    BootStatusHolder holder;
    engine::Completer<std::string> preparing;
    int rebuilds = 0;
    BootHostState state(
        holder, {.prepareApp = [&] { return preparing.future(); }, .rebuild = [&] { ++rebuilds; }});
    state.initialise();
    // Leaves the tree between the start and the end of the preparation: the later completion still
    // moves the stage, but `started` stays false and no rebuild runs.
    state.dispose();
    holder.set(BootStatus{BootStage::preparing, std::nullopt, false});
    preparing.complete(std::string());
    EXPECT_EQ(rebuilds, 0);
    EXPECT_FALSE(state.started());
    EXPECT_EQ(holder.value(), (BootStatus{BootStage::startingUp, std::nullopt, false}));
}

// --- Packaged app ---

TEST(ProdAppState, TheRunnersTextIsShownAsTheErrorEvenWhenEmpty) {
    // The message is optional, so empty text counts as an error shown, unlike a message that is
    // absent.
    for (const std::string& text :
         {std::string("Traceback ...\nValueError: boom\n"), std::string()}) {
        BootStatusHolder holder;
        engine::Completer<std::string> running;
        ProdAppState state(holder, [&] { return running.future(); });
        state.initialise();
        EXPECT_EQ(holder.value(), BootStatus{}) << "nothing changes while the program runs";
        running.complete(text);
        EXPECT_EQ(holder.value(), (BootStatus{BootStage::startingUp, text, false}));
    }
}

TEST(ProdAppState, AFailingRunnerShowsItsErrorText) {
    BootStatusHolder holder;
    ProdAppState state(holder, [] {
        engine::Completer<std::string> failed;
        failed.completeError(failure("Python initialisation failed"));
        return failed.future();
    });
    state.initialise();
    EXPECT_EQ(holder.value(), (BootStatus{BootStage::startingUp,
                                          std::string("Python initialisation failed"), false}));
}

TEST(ProdAppState, AnAppThatLeftTheTreeShowsNothing) {
    BootStatusHolder holder;
    engine::Completer<std::string> running;
    ProdAppState state(holder, [&] { return running.future(); });
    state.initialise();
    state.dispose();
    // Completes after `dispose`, so the cleared mounted flag keeps the text out of the holder.
    running.complete("late");
    EXPECT_EQ(holder.value(), BootStatus{});
}

// --- Boot overlay ---

class RecordingOverlay : public BootOverlayState::View {
  public:
    void showOverlay(double opacity, bool passThrough) override {
        frames.push_back({opacity, passThrough});
    }
    // Counted rather than flagged, so a second removal would be noticed.
    void removeOverlay() override { ++removals; }

    std::vector<std::pair<double, bool>> frames;
    int removals = 0;
};

class BootOverlayStateTest : public testing::Test {
  protected:
    void makeReady() { holder.set(BootStatus{BootStage::startingUp, std::nullopt, true}); }

    // The state under test is a local of each test and is destroyed before these, which it uses
    // while it lives.
    engine::ManualEventLoop loop;
    BootStatusHolder holder;
    RecordingOverlay view;
};

TEST_F(BootOverlayStateTest, WithoutADurationTheOverlayGoesInTheSameStepAsTheFirstReadyStatus) {
    BootOverlayState state(holder, 0, loop, view);
    state.initialise();
    holder.set(BootStatus{BootStage::startingUp, std::string("error before ready"), false});
    EXPECT_FALSE(state.fadingOut()) << "only a ready status starts the fade";
    makeReady();
    EXPECT_TRUE(state.fadingOut());
    EXPECT_TRUE(state.removed());
    EXPECT_EQ(view.removals, 1);
    EXPECT_TRUE(view.frames.empty());
    EXPECT_EQ(loop.activeTimerCount(), 0u);
}

TEST_F(BootOverlayStateTest, AReadyStatusAtInitialisationIsHandledAtOnce) {
    // Set before the overlay state exists, so no change is announced later; `initialise` has to
    // look at the current value itself.
    makeReady();
    BootOverlayState state(holder, 0, loop, view);
    state.initialise();
    EXPECT_TRUE(state.removed());
}

TEST_F(BootOverlayStateTest, AFadeOf300MsLetsClicksThroughAndEndsWithTheRemoval) {
    BootOverlayState state(holder, 300, loop, view);
    state.initialise();
    makeReady();
    EXPECT_TRUE(state.fadingOut());
    EXPECT_FALSE(state.removed());
    ASSERT_FALSE(view.frames.empty());
    EXPECT_EQ(view.frames.front(), std::make_pair(1.0, true))
        << "pointer events pass through from the start";

    loop.advance(150ms);
    EXPECT_FALSE(state.removed());
    // Half of 300 ms gives about 0.5; the tolerance leaves room for frames that do not fall
    // exactly at 150 ms.
    EXPECT_NEAR(view.frames.back().first, 0.5, 0.06);
    for (const auto& [opacity, passThrough] : view.frames) EXPECT_TRUE(passThrough);
    for (std::size_t index = 1; index < view.frames.size(); ++index) {
        EXPECT_LE(view.frames[index].first, view.frames[index - 1].first)
            << "the overlay only fades";
    }

    // 150 + 149 = 299 ms, still short of 300; the next 20 ms make 319, enough for a last frame
    // that comes a little late.
    loop.advance(149ms);
    EXPECT_FALSE(state.removed());
    loop.advance(20ms);
    EXPECT_TRUE(state.removed());
    EXPECT_EQ(view.removals, 1);
    EXPECT_EQ(loop.activeTimerCount(), 0u);
}

TEST_F(BootOverlayStateTest, LaterStatusesChangeNothingOnceTheFadeBegan) {
    BootOverlayState state(holder, 300, loop, view);
    state.initialise();
    makeReady();
    const auto framesBefore = view.frames.size();
    // Taking ready back and setting it again must neither draw a frame nor start a second fade.
    holder.set(BootStatus{BootStage::startingUp, std::string("Traceback after ready"), false});
    makeReady();
    EXPECT_EQ(view.frames.size(), framesBefore);
    // Well past the 300 ms, so a second fade would have ended too and raised the count to 2.
    loop.advance(1s);
    EXPECT_EQ(view.removals, 1);
    holder.set(BootStatus{BootStage::startingUp, std::string("even later"), false});
    EXPECT_EQ(view.removals, 1) << "the overlay never comes back";
}

TEST_F(BootOverlayStateTest, ANegativeDurationRemovesAtOnce) {
    BootOverlayState state(holder, -20, loop, view);
    state.initialise();
    // The loop is not advanced after this, so -20 must act like no duration at all.
    makeReady();
    EXPECT_TRUE(state.removed());
}

}  // namespace
}  // namespace corvane::shell
