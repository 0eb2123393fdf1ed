#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::engine {

using Task = std::function<void()>;
using Microseconds = std::chrono::microseconds;

// A scheduled callback on the loop's thread. Cancelling is idempotent and
// allowed from inside the callback itself.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// The UI thread's event loop. Everything but `post` must be called on the
// loop's own thread; callbacks run there, one at a time, never overlapping.
class EventLoop {
  public:
    virtual ~EventLoop() = default;

    // Safe from any thread: runs `task` on the loop's thread, in posting order.
    virtual void post(Task task) = 0;

    // Runs `task` once after `delay`.
    virtual std::shared_ptr<Timer> startTimer(Microseconds delay, Task task) = 0;

    // Runs `tick` every `period` until the timer is cancelled.
    virtual std::shared_ptr<Timer> startPeriodicTimer(Microseconds period, Task tick) = 0;

    // Monotonic time; only differences are meaningful.
    virtual Microseconds now() const = 0;
};

}  // namespace corvane::engine
