#pragma once

#include <deque>
#include <mutex>

#include "event_loop.h"

using GMainContext = struct _GMainContext;
using GMainLoop = struct _GMainLoop;

namespace corvane::engine {

// The production loop: a GLib main loop on the thread that calls `run`.
// GTK shares the default context, so windows and our tasks interleave.
class GlibEventLoop final : public EventLoop {
  public:
    // `context` null means GLib's default main context.
    explicit GlibEventLoop(GMainContext* context = nullptr);
    ~GlibEventLoop() override;
    GlibEventLoop(const GlibEventLoop&) = delete;
    GlibEventLoop& operator=(const GlibEventLoop&) = delete;

    void post(Task task) override;
    std::shared_ptr<Timer> startTimer(Microseconds delay, Task task) override;
    std::shared_ptr<Timer> startPeriodicTimer(Microseconds period, Task tick) override;
    Microseconds now() const override;

    // Runs until `quit`; returns the status given to `quit`.
    int run();
    // Ends `run` once the current callback returns.
    void quit(int status);

  private:
    std::shared_ptr<Timer> addTimer(Microseconds interval, Task task, bool periodic);
    // GLib source callback: runs the tasks posted so far, in order.
    static int drainPostedTasks(void* self);

    // Context the loop iterates; owns one reference.
    GMainContext* context_;
    // The running loop over `context_`.
    GMainLoop* loop_;
    // Status handed from `quit` to `run`.
    int exitStatus_ = 0;
    // Set by `quit`, also when it comes before `run`.
    bool quitRequested_ = false;

    // Posting threads hand tasks over through this queue, not through GLib's
    // own locks, so that the hand-over is ours to reason about (and visible
    // to ThreadSanitizer, which does not see into GLib).
    std::mutex postedMutex_;
    // Tasks posted and not yet run.
    std::deque<Task> postedTasks_;
};

}  // namespace corvane::engine
