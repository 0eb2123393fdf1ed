/*
 * Exercises chains of futures on a loop whose clock moves only when a test advances it. The
 * helpers later and failingLater turn a timer into a future, the tests chain steps onto it, and
 * listen writes the final result into outcome. Steps log to steps and unhandled errors land in
 * printed, so a test can tell at any virtual time which steps ran, what came out and whether an
 * error was lost.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "platform/engine/debug_print.h"
#include "platform/engine/future.h"

namespace corvane::engine {
namespace {

using std::chrono::milliseconds;

// Chains on the virtual-time loop: each asynchronous answer is a timer, so
// every step runs on a later turn of the loop than the one before.
class FutureChainingTest : public testing::Test {
  public:
    // The hook captures this fixture, so TearDown must restore the old one before the fixture is
    // destroyed.
    void SetUp() override {
        previousHook_ =
            setDebugPrintHook([this](std::string_view line) { printed.emplace_back(line); });
    }
    void TearDown() override { setDebugPrintHook(previousHook_); }

    // `value` after `delay` of virtual time.
    template <typename T>
    Future<T> later(milliseconds delay, T value) {
        Completer<T> completer;
        // The callback owns a copy of the completer, since the local one is gone when the timer
        // fires. The copy completes the future returned below. It is mutable so that the value can
        // be moved out, which is fine for a timer that fires once.
        timers_.push_back(loop.startTimer(
            delay, [completer, value]() mutable { completer.complete(std::move(value)); }));
        return completer.future();
    }

    // Fails with `message` after `delay` of virtual time.
    Future<std::string> failingLater(milliseconds delay, std::string message) {
        Completer<std::string> completer;
        timers_.push_back(loop.startTimer(delay, [completer, message]() mutable {
            completer.completeError(std::make_exception_ptr(std::runtime_error(message)));
        }));
        return completer.future();
    }

    // Listens at the end of a chain: "value: ..." or "error: ...".
    template <typename T>
    void listen(const Future<T>& future) {
        // Both callbacks are given, so an error that gets here counts as handled and does not
        // reach printed.
        future.then(
            [this](const T& value) { outcome = "value: " + describe(value); },
            [this](std::exception_ptr error) { outcome = "error: " + describeError(error); });
    }
    // The two overloads let listen serve chains that end in text or in a number.
    static std::string describe(const std::string& value) { return value; }
    static std::string describe(int value) { return std::to_string(value); }

    ManualEventLoop loop;
    std::vector<std::string> steps;
    std::vector<std::string> printed;
    std::string outcome = "pending";

  private:
    // Declared after loop, so the timer handles are released before the loop is destroyed.
    std::vector<std::shared_ptr<Timer>> timers_;
    DebugPrintHook previousHook_;
};

TEST_F(FutureChainingTest, EachStepGetsTheValueBeforeItOnceItArrives) {
    auto chain = later(milliseconds(10), 2)
                     .then([this](const int& value) {
                         steps.push_back("double " + std::to_string(value));
                         return value * 2;
                     })
                     .then([this](const int& value) {
                         steps.push_back("as text " + std::to_string(value));
                         return "#" + std::to_string(value);
                     });
    listen(chain);
    // Runs what is ready without moving the clock, so the timer due at 10 ms stays pending.
    loop.runUntilIdle();
    EXPECT_TRUE(steps.empty()) << "nothing runs before the first value";
    EXPECT_EQ(outcome, "pending");
    // The value 2 is doubled to 4, which the next step turns into "#4".
    loop.advance(milliseconds(10));
    EXPECT_EQ(steps, (std::vector<std::string>{"double 2", "as text 4"}));
    EXPECT_EQ(outcome, "value: #4");
}

TEST_F(FutureChainingTest, AStepReturningAFutureHoldsTheChainUntilThatOneCompletes) {
    auto chain = later(milliseconds(10), std::string("config"))
                     .then([this](const std::string& name) {
                         steps.push_back("read " + name);
                         return later(milliseconds(50), name + " read");
                     })
                     .then([this](const std::string& text) {
                         steps.push_back("use " + text);
                         return text.size();
                     })
                     .then([](const std::size_t& size) { return static_cast<int>(size); });
    listen(chain);
    // The first timer fires at 10 ms and its step starts an inner one due at 10 + 50 = 60 ms. At
    // 30 ms only the first step has run; the second advance reaches exactly 60 ms.
    loop.advance(milliseconds(30));
    EXPECT_EQ(steps, (std::vector<std::string>{"read config"}));
    EXPECT_EQ(outcome, "pending") << "the inner future is still running";
    loop.advance(milliseconds(30));
    EXPECT_EQ(steps, (std::vector<std::string>{"read config", "use config read"}));
    // The text "config read" has 11 characters.
    EXPECT_EQ(outcome, "value: 11");
}

TEST_F(FutureChainingTest, AnErrorSkipsEveryLaterStepAndReachesTheEnd) {
    struct Case {
        const char* what;
        std::function<Future<std::string>(FutureChainingTest&)> failingStart;
    };
    // Three sources of the same error: the future at the start, a future returned by a step, and
    // an exception thrown in a step. The slowest case needs 5 + 5 = 10 ms, so the 20 ms advance
    // below covers each of them.
    const std::vector<Case> cases = {
        {"the first future fails",
         [](FutureChainingTest& test) { return test.failingLater(milliseconds(5), "disk full"); }},
        {"a step returns a future that fails",
         [](FutureChainingTest& test) {
             return test.later(milliseconds(5), std::string("x")).then([&test](const std::string&) {
                 return test.failingLater(milliseconds(5), "disk full");
             });
         }},
        {"a step throws",
         [](FutureChainingTest& test) {
             return test.later(milliseconds(5), std::string("x"))
                 .then([](const std::string&) -> std::string {
                     throw std::runtime_error("disk full");
                 });
         }},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.what);
        // The cases share one fixture, so the log and the outcome start afresh each time. The
        // printed list is not cleared: the check after the loop covers all the cases.
        steps.clear();
        outcome = "pending";
        auto chain = example.failingStart(*this)
                         .then([this](const std::string&) { steps.push_back("second"); })
                         .then([this] {
                             steps.push_back("third");
                             // Makes the chain end in an int although the step before it gives no
                             // value; an error must pass through both changes of type.
                             return 3;
                         });
        listen(chain);
        loop.advance(milliseconds(20));
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(outcome, "error: disk full");
    }
    EXPECT_TRUE(printed.empty()) << "an error that reached a listener is not reported";
}

TEST_F(FutureChainingTest, AStepThatThrowsAtOnceFailsItsFutureInsteadOfItsCaller) {
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    auto chain = futureOf([]() -> Future<int> { throw std::runtime_error("no folder"); });
    // The future has failed already, without a turn of the loop.
    EXPECT_TRUE(chain.isCompleted());
    listen(chain);
    EXPECT_EQ(outcome, "error: no folder");
    // When the callable returns a future instead, the result follows it and completes only when
    // the timer fires.
    auto started = futureOf([this] { return later(milliseconds(1), 7); });
    listen(started);
    loop.advance(milliseconds(1));
    EXPECT_EQ(outcome, "value: 7");
}

TEST_F(FutureChainingTest, AnErrorAtTheEndOfAChainNobodyListensToIsReported) {
    // The future of the last step is dropped without a listener, so its error has nowhere to go
    // but the debug-print hook.
    later(milliseconds(5), 1).then([](const int&) -> int { throw std::runtime_error("lost"); });
    loop.advance(milliseconds(5));
    EXPECT_EQ(printed, (std::vector<std::string>{"Unhandled asynchronous error: lost"}));
}

}  // namespace
}  // namespace corvane::engine
