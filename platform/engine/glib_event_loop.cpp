#include "glib_event_loop.h"

#include <glib.h>

#include <utility>

namespace corvane::engine {
namespace {

// GLib timeouts count in milliseconds; rounding up keeps a timer from firing
// before its period has passed.
guint toMilliseconds(Microseconds duration) {
    auto micros = duration.count();
    if (micros <= 0) return 0;
    return static_cast<guint>((micros + 999) / 1000);
}

class GlibTimer final : public Timer, public std::enable_shared_from_this<GlibTimer> {
  public:
    GlibTimer(Task task, bool periodic) : task_(std::move(task)), periodic_(periodic) {}
    ~GlibTimer() override {
        if (source_ != nullptr) g_source_unref(source_);
    }
    GlibTimer(const GlibTimer&) = delete;
    GlibTimer& operator=(const GlibTimer&) = delete;

    void attach(guint intervalMs, GMainContext* context) {
        source_ = g_timeout_source_new(intervalMs);
        // The source keeps the timer alive while it is scheduled; cancelling
        // destroys the source, which drops that reference.
        g_source_set_callback(source_, &GlibTimer::fire,
                              new std::shared_ptr<GlibTimer>(shared_from_this()),
                              &GlibTimer::release);
        g_source_attach(source_, context);
    }

    void cancel() override {
        if (!active_) return;
        active_ = false;
        g_source_destroy(source_);
    }

    bool isActive() const override { return active_; }

  private:
    static gboolean fire(gpointer data) {
        auto self = *static_cast<std::shared_ptr<GlibTimer>*>(data);
        if (!self->active_) return G_SOURCE_REMOVE;
        if (!self->periodic_) self->active_ = false;
        self->task_();
        return self->active_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    static void release(gpointer data) { delete static_cast<std::shared_ptr<GlibTimer>*>(data); }

    // What runs on each expiry.
    Task task_;
    // Whether the timer re-arms after firing.
    bool periodic_;
    // False once cancelled or, for a one-shot timer, fired.
    bool active_ = true;
    // The attached timeout source; one reference owned here.
    GSource* source_ = nullptr;
};

}  // namespace

GlibEventLoop::GlibEventLoop(GMainContext* context)
    : context_(context != nullptr ? g_main_context_ref(context)
                                  : g_main_context_ref(g_main_context_default())),
      loop_(g_main_loop_new(context_, FALSE)) {}

GlibEventLoop::~GlibEventLoop() {
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void GlibEventLoop::post(Task task) {
    bool wake = false;
    {
        std::lock_guard lock(postedMutex_);
        wake = postedTasks_.empty();
        postedTasks_.push_back(std::move(task));
    }
    // One wake-up per batch: a queue that already held tasks has a drain on
    // its way. Attaching a source is GLib's thread-safe way in, and wakes a
    // loop that sleeps in poll.
    if (!wake) return;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &GlibEventLoop::drainPostedTasks, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
}

int GlibEventLoop::drainPostedTasks(void* self) {
    auto* loop = static_cast<GlibEventLoop*>(self);
    std::deque<Task> batch;
    {
        std::lock_guard lock(loop->postedMutex_);
        batch.swap(loop->postedTasks_);
    }
    for (Task& task : batch) task();
    return G_SOURCE_REMOVE;
}

std::shared_ptr<Timer> GlibEventLoop::startTimer(Microseconds delay, Task task) {
    return addTimer(delay, std::move(task), false);
}

std::shared_ptr<Timer> GlibEventLoop::startPeriodicTimer(Microseconds period, Task tick) {
    return addTimer(period, std::move(tick), true);
}

std::shared_ptr<Timer> GlibEventLoop::addTimer(Microseconds interval, Task task, bool periodic) {
    auto timer = std::make_shared<GlibTimer>(std::move(task), periodic);
    timer->attach(toMilliseconds(interval), context_);
    return timer;
}

Microseconds GlibEventLoop::now() const { return Microseconds(g_get_monotonic_time()); }

int GlibEventLoop::run() {
    // GLib forgets a quit that comes before the loop runs.
    if (!quitRequested_) g_main_loop_run(loop_);
    quitRequested_ = false;
    return exitStatus_;
}

void GlibEventLoop::quit(int status) {
    exitStatus_ = status;
    quitRequested_ = true;
    g_main_loop_quit(loop_);
}

}  // namespace corvane::engine
