/*
 * Checks the test loop itself, whose clock stands still until advance moves it. Timers must see
 * their own due time as now, not the end of the advance, and tasks posted by other threads must
 * wait for the thread that drives the loop.
 */
#include "corvane_test_support/manual_event_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvane::engine {
namespace {

using namespace std::chrono_literals;

TEST(ManualEventLoop, TimersFireAtTheirOwnVirtualTimeInOrder) {
    ManualEventLoop loop;
    std::vector<std::pair<std::string, Microseconds>> fired;
    auto record = [&](std::string name) {
        // The name is captured by copy because the parameter is gone once record returns.
        return [&, name] { fired.emplace_back(name, loop.now()); };
    };
    auto late = loop.startTimer(30ms, record("late"));
    auto early = loop.startTimer(10ms, record("early"));
    auto periodic = loop.startPeriodicTimer(8ms, record("tick"));

    // Stops at 20 ms, after ticks at 8 and 16. The next would come at 24, but the timer is
    // cancelled first, so the second advance fires only the one at 30 and ends at 40.
    loop.advance(20ms);
    periodic->cancel();
    loop.advance(20ms);

    std::vector<std::pair<std::string, Microseconds>> expected{
        {"tick", 8ms}, {"early", 10ms}, {"tick", 16ms}, {"late", 30ms}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(loop.now(), 40ms);
    EXPECT_FALSE(late->isActive());
    EXPECT_EQ(loop.activeTimerCount(), 0u);
}

TEST(ManualEventLoop, PeriodicTimerMayCancelItselfFromItsTick) {
    ManualEventLoop loop;
    int ticks = 0;
    std::shared_ptr<Timer> timer;
    timer = loop.startPeriodicTimer(50ms, [&] {
        if (++ticks == 3) timer->cancel();
    });
    // One second has room for 20 ticks of 50 ms; only three may happen.
    loop.advance(1s);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isActive());
}

TEST(ManualEventLoop, TasksPostedFromAnotherThreadRunOnTheDrivingThreadInOrder) {
    ManualEventLoop loop;
    std::vector<int> order;
    const auto driver = std::this_thread::get_id();
    bool allOnDriver = true;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            loop.post([&, i] {
                order.push_back(i);
                allOnDriver = allOnDriver && std::this_thread::get_id() == driver;
            });
    });
    // Joined first, so all three tasks are queued and a single wait runs them all.
    poster.join();
    ASSERT_TRUE(loop.waitForPostedTask(5s));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnDriver);
    // Nothing is queued any more, so the wait runs out and says so.
    EXPECT_FALSE(loop.waitForPostedTask(1ms));
}

}  // namespace
}  // namespace corvane::engine
