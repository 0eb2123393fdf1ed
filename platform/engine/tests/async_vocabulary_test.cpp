/*
 * Checks futures and broadcast streams by letting callbacks append to local lists and comparing
 * the whole list at the end. No event loop runs here: completing a future or adding an event has
 * called the listeners by the time the next line runs. The stream cases pin down who hears what
 * when listeners come late, cancel or disturb each other.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/debug_print.h"
#include "platform/engine/future.h"
#include "platform/engine/stream.h"

namespace corvane::engine {
namespace {

TEST(Future, DeliversTheValueToListenersAddedBeforeAndAfterCompletion) {
    Completer<std::string> completer;
    std::vector<std::string> seen;
    completer.future().then([&](const std::string& value) { seen.push_back("early " + value); });
    completer.complete("done");
    completer.future().then([&](const std::string& value) { seen.push_back("late " + value); });
    EXPECT_EQ(seen, (std::vector<std::string>{"early done", "late done"}));
}

TEST(Future, DeliversAnErrorToTheErrorListenerAndReportsOneNobodyHandles) {
    std::vector<std::string> printed;
    // The hook writes into a local list, so the previous one is put back before the test returns.
    auto previous = setDebugPrintHook([&](std::string_view line) { printed.emplace_back(line); });
    Completer<void> completer;
    std::string error;
    completer.future().then([] { FAIL() << "no value expected"; },
                            [&](std::exception_ptr e) { error = describeError(e); });
    // This second listener takes no error callback, so the same failure that the first one handles
    // is also reported once.
    completer.future().then([] {});
    completer.completeError(std::make_exception_ptr(std::runtime_error("disk full")));
    setDebugPrintHook(previous);
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(printed, (std::vector<std::string>{"Unhandled asynchronous error: disk full"}));
}

TEST(BroadcastStream, EveryActiveListenerGetsLaterEventsAndCancelStopsDelivery) {
    StreamController<int> controller;
    std::vector<std::string> seen;
    auto first = controller.stream().listen(
        [&](const int& value) { seen.push_back(std::string("a").append(std::to_string(value))); });
    controller.add(1);
    auto second = controller.stream().listen(
        [&](const int& value) { seen.push_back(std::string("b").append(std::to_string(value))); },
        {}, [&] { seen.push_back("b done"); });
    controller.add(2);
    EXPECT_TRUE(first->cancel().isCompleted());
    controller.add(3);
    controller.close();
    controller.add(4);
    // Event 1 comes before the second listener, 3 follows the first one's cancel, and 4 follows
    // close and is dropped.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "b2", "b3", "b done"}));
}

TEST(BroadcastStream, AListenerCancellingAnotherDuringDeliveryStopsIt) {
    StreamController<int> controller;
    std::shared_ptr<StreamSubscription> victim;
    int victimCalls = 0;
    // Registered first, so it runs first. The victim is still in the delivery snapshot, but its
    // active flag is read just before its turn.
    auto killer = controller.stream().listen([&](const int&) { victim->cancel(); });
    victim = controller.stream().listen([&](const int&) { ++victimCalls; });
    controller.add(1);
    EXPECT_EQ(victimCalls, 0);
}

TEST(BroadcastStream, ErrorsDoNotEndTheStreamAndALateListenerSeesDone) {
    StreamController<int> controller;
    std::vector<std::string> seen;
    auto subscription = controller.stream().listen(
        [&](const int& value) { seen.push_back(std::to_string(value)); },
        [&](std::exception_ptr error) { seen.push_back(describeError(error)); });
    controller.addError(std::make_exception_ptr(std::runtime_error("boom")));
    controller.add(7);
    controller.close();
    bool lateDone = false;
    // The stream is already closed, so listen itself calls the done callback before it returns.
    controller.stream().listen([](const int&) {}, {}, [&] { lateDone = true; });
    EXPECT_EQ(seen, (std::vector<std::string>{"boom", "7"}));
    EXPECT_TRUE(lateDone);
}

}  // namespace
}  // namespace corvane::engine
