/*
 * Runs the GLib-backed loop against real time and real threads. Each test queues work, lets run
 * block until some callback calls quit, and then checks the status and what was recorded. A test
 * whose quit is never reached would hang rather than fail.
 */
#include "platform/engine/glib_event_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvane::engine {
namespace {

using namespace std::chrono_literals;

// Each test runs its own context so nothing leaks through the default one.
class GlibEventLoopTest : public ::testing::Test {
  protected:
    // The loop is built on the context, so context_ must stay declared before loop_: members are
    // initialised in that order.
    GlibEventLoopTest() : context_(g_main_context_new()), loop_(context_) {}
    ~GlibEventLoopTest() override { g_main_context_unref(context_); }
    GMainContext* context_;
    GlibEventLoop loop_;
};

TEST_F(GlibEventLoopTest, PostsFromOtherThreadsRunInOrderOnTheLoopThread) {
    std::vector<int> order;
    const auto loopThread = std::this_thread::get_id();
    bool allOnLoop = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            // The counter is copied because it changes before the task runs; the rest is captured
            // by reference and outlives run.
            loop_.post([&, i] {
                order.push_back(i);
                allOnLoop = allOnLoop && std::this_thread::get_id() == loopThread;
                // The last task ends the loop, so a task overtaken by it would be missing from the
                // count below.
                if (i == 99) loop_.quit(7);
            });
        }
    });
    EXPECT_EQ(loop_.run(), 7);
    poster.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnLoop);
}

TEST_F(GlibEventLoopTest, PeriodicTimerTicksUntilCancelledAndOneShotFiresOnce) {
    int ticks = 0;
    int shots = 0;
    std::shared_ptr<Timer> periodic;
    const auto start = loop_.now();
    // The callback captures the handle by reference, since it is assigned only after the lambda is
    // made.
    periodic = loop_.startPeriodicTimer(2ms, [&] {
        if (++ticks == 3) {
            periodic->cancel();
            // Leaves 5 ms in which a fourth tick or a second shot would show up.
            loop_.startTimer(5ms, [&] { loop_.quit(0); });
        }
    });
    auto oneShot = loop_.startTimer(1ms, [&] { ++shots; });
    loop_.run();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(shots, 1);
    EXPECT_FALSE(oneShot->isActive());
    // Three ticks of 2 ms take at least 6 ms. There is no upper bound, since a busy machine may
    // run timers late.
    EXPECT_GE(loop_.now() - start, 6ms);
}

TEST_F(GlibEventLoopTest, QuitBeforeRunEndsRunAtOnce) {
    loop_.quit(5);
    EXPECT_EQ(loop_.run(), 5);
}

TEST_F(GlibEventLoopTest, CancelledTimerNeverFires) {
    bool fired = false;
    auto timer = loop_.startTimer(1ms, [&] { fired = true; });
    timer->cancel();
    // Keeps the loop running well past the 1 ms at which the cancelled timer was due.
    loop_.startTimer(10ms, [&] { loop_.quit(0); });
    loop_.run();
    EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace corvane::engine
