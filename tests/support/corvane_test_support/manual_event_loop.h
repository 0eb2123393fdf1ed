#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "platform/engine/event_loop.h"

namespace corvane::engine {

// A loop for tests: time stands still until the test moves it, so a
// thirty-second limit is checked in microseconds. Tasks run only inside the
// driving calls below, on the test's thread. Only tests link it; it keeps
// the namespace of the engine's EventLoop, which it implements.
class ManualEventLoop final : public EventLoop {
  public:
    ManualEventLoop();
    ~ManualEventLoop() override;
    ManualEventLoop(const ManualEventLoop&) = delete;
    ManualEventLoop& operator=(const ManualEventLoop&) = delete;

    void post(Task task) override;
    std::shared_ptr<Timer> startTimer(Microseconds delay, Task task) override;
    std::shared_ptr<Timer> startPeriodicTimer(Microseconds period, Task tick) override;
    Microseconds now() const override;

    // Runs posted tasks and timers due at the current time until none is left.
    void runUntilIdle();

    // Moves virtual time forward by `duration`, firing every timer that falls
    // due on the way at its own due time, in order.
    void advance(Microseconds duration);

    // Blocks in real time until a task has been posted from another thread or
    // `realTimeout` passes; runs what is due. Returns false on timeout.
    bool waitForPostedTask(std::chrono::milliseconds realTimeout);

    // Number of timers still scheduled.
    std::size_t activeTimerCount() const;

  private:
    class ManualTimer;
    friend class ManualTimer;

    struct TimerKey {
        Microseconds due;
        std::uint64_t sequence;
        bool operator<(const TimerKey& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    std::shared_ptr<Timer> addTimer(Microseconds interval, Task task, bool periodic);
    bool runPostedTasks();
    bool fireOneTimerDueBy(Microseconds limit);

    // Virtual now.
    Microseconds now_{0};
    // Orders timers that fall due at the same instant by creation.
    std::uint64_t nextSequence_ = 0;
    // Scheduled timers by due time.
    std::map<TimerKey, std::shared_ptr<ManualTimer>> timers_;

    // Tests post from the bridge's threads too, so this queue alone is shared
    // across threads; a mutex is plenty for a test clock.
    mutable std::mutex postedMutex_;
    // Signalled on every post.
    std::condition_variable posted_;
    // Tasks posted and not yet run.
    std::deque<Task> postedTasks_;
};

}  // namespace corvane::engine
