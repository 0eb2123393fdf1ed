#include "manual_event_loop.h"

#include <utility>

namespace corvane::engine {

class ManualEventLoop::ManualTimer final : public Timer {
  public:
    ManualTimer(ManualEventLoop& loop, Task task, Microseconds period, bool periodic)
        : loop_(loop), task_(std::move(task)), period_(period), periodic_(periodic) {}

    void cancel() override {
        if (!active_) return;
        active_ = false;
        loop_.timers_.erase(key_);
    }

    bool isActive() const override { return active_; }

    // The loop under test owns the timer's schedule.
    ManualEventLoop& loop_;
    // What runs on each expiry.
    Task task_;
    // Interval between expiries of a periodic timer.
    Microseconds period_;
    // Whether the timer re-arms after firing.
    bool periodic_;
    // False once cancelled or, for a one-shot timer, fired.
    bool active_ = true;
    // Where the timer sits in the schedule.
    TimerKey key_{};
};

ManualEventLoop::ManualEventLoop() = default;

ManualEventLoop::~ManualEventLoop() {
    // Timers outlive the loop in their owners' hands; make them inert.
    for (auto& [key, timer] : timers_) timer->active_ = false;
}

void ManualEventLoop::post(Task task) {
    // Notified under the lock: a test thread that sees the task may end the
    // loop's life at once, and must not do so while we still signal.
    std::lock_guard lock(postedMutex_);
    postedTasks_.push_back(std::move(task));
    posted_.notify_all();
}

std::shared_ptr<Timer> ManualEventLoop::startTimer(Microseconds delay, Task task) {
    return addTimer(delay, std::move(task), false);
}

std::shared_ptr<Timer> ManualEventLoop::startPeriodicTimer(Microseconds period, Task tick) {
    return addTimer(period, std::move(tick), true);
}

std::shared_ptr<Timer> ManualEventLoop::addTimer(Microseconds interval, Task task, bool periodic) {
    if (interval < Microseconds(0)) interval = Microseconds(0);
    // A zero period would fire forever at one instant.
    if (periodic && interval == Microseconds(0)) interval = Microseconds(1);
    auto timer = std::make_shared<ManualTimer>(*this, std::move(task), interval, periodic);
    timer->key_ = TimerKey{now_ + interval, nextSequence_++};
    timers_.emplace(timer->key_, timer);
    return timer;
}

Microseconds ManualEventLoop::now() const { return now_; }

bool ManualEventLoop::runPostedTasks() {
    bool ranAny = false;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(postedMutex_);
            if (postedTasks_.empty()) return ranAny;
            task = std::move(postedTasks_.front());
            postedTasks_.pop_front();
        }
        task();
        ranAny = true;
    }
}

bool ManualEventLoop::fireOneTimerDueBy(Microseconds limit) {
    if (timers_.empty()) return false;
    auto first = timers_.begin();
    if (first->first.due > limit) return false;
    std::shared_ptr<ManualTimer> timer = first->second;
    timers_.erase(first);
    now_ = timer->key_.due;
    if (timer->periodic_) {
        timer->key_ = TimerKey{now_ + timer->period_, nextSequence_++};
        timers_.emplace(timer->key_, timer);
    } else {
        timer->active_ = false;
    }
    // Copy: the callback may cancel its own timer and drop the last owner.
    Task task = timer->task_;
    task();
    return true;
}

void ManualEventLoop::runUntilIdle() {
    while (runPostedTasks() || fireOneTimerDueBy(now_)) {
    }
}

void ManualEventLoop::advance(Microseconds duration) {
    const Microseconds target = now_ + duration;
    runUntilIdle();
    while (fireOneTimerDueBy(target)) runUntilIdle();
    now_ = target;
    runUntilIdle();
}

bool ManualEventLoop::waitForPostedTask(std::chrono::milliseconds realTimeout) {
    {
        std::unique_lock lock(postedMutex_);
        if (!posted_.wait_for(lock, realTimeout, [this] { return !postedTasks_.empty(); }))
            return false;
    }
    runUntilIdle();
    return true;
}

std::size_t ManualEventLoop::activeTimerCount() const { return timers_.size(); }

}  // namespace corvane::engine
