#define PY_SSIZE_T_CLEAN
#include "delivery_thread.h"

#include <Python.h>

#include <chrono>
#include <utility>

#include "interpreter_signals.h"

namespace corvane::embed {
namespace {

// This thread's Python thread state, kept between batches. Made through the
// GIL-state API so that extension code called by a handler, which asks for
// the GIL again on this thread, finds it already held.
class InterpreterSession {
  public:
    void enter() {
        if (saved_ == nullptr) {
            PyGILState_Ensure();
            return;
        }
        PyEval_RestoreThread(saved_);
    }
    void leave() { saved_ = PyEval_SaveThread(); }

  private:
    // Thread state released by the last `leave`.
    PyThreadState* saved_ = nullptr;
};

}  // namespace

DeliveryThread::DeliveryThread(const HandlerRegistry& handlers)
    : handlers_(handlers), thread_([this] {
          leaveSignalsToTheInterpreter();
          loop();
      }) {}

DeliveryThread::~DeliveryThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        hasWork_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    thread_.join();
}

void DeliveryThread::deliver(PortNumber port, Packet packet) {
    enqueue(PacketDelivery{port, std::move(packet)});
}

void DeliveryThread::run(Job job) { enqueue(std::move(job)); }

void DeliveryThread::useInterpreter() { interpreterReady_.store(true, std::memory_order_release); }

void DeliveryThread::enqueue(Work work) {
    bool mustWake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        hasWork_.store(true, std::memory_order_release);
        mustWake = std::exchange(sleeping_, false);
    }
    // One wake-up per batch, and none while the thread is awake: it takes
    // everything queued before it sleeps again.
    if (mustWake) wake_.notify_one();
}

void DeliveryThread::awaitWork() {
    // Packets of a burst come closer together than a sleeping thread can be
    // woken; watching the flag for a moment first saves a wake-up per packet.
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinBeforeSleeping;
    for (unsigned round = 0; !hasWork_.load(std::memory_order_acquire); ++round) {
        if (round % 64 == 63 && std::chrono::steady_clock::now() >= spinUntil) break;
        std::this_thread::yield();
    }
}

void DeliveryThread::loop() {
    InterpreterSession session;
    std::vector<Work> batch;
    for (;;) {
        awaitWork();
        {
            std::unique_lock lock(mutex_);
            if (!stopping_ && queue_.empty()) {
                sleeping_ = true;
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                sleeping_ = false;
            }
            if (stopping_) return;
            batch.swap(queue_);
            hasWork_.store(false, std::memory_order_relaxed);
        }
        const bool withInterpreter = interpreterReady_.load(std::memory_order_acquire);
        if (withInterpreter) session.enter();
        process(batch, withInterpreter);
        if (withInterpreter) session.leave();
        batch.clear();
        // The batch and the queue trade places: a backlog that built up while
        // Python was behind must not keep its room once Python caught up.
        if (batch.capacity() > kKeptBatchCapacity) std::vector<Work>().swap(batch);
    }
}

void DeliveryThread::process(std::vector<Work>& batch, bool interpreterHeld) {
    for (Work& work : batch) {
        if (auto* delivery = std::get_if<PacketDelivery>(&work)) {
            // Looked up per packet: a handler registered or removed by an
            // earlier packet of the batch counts.
            if (auto handler = handlers_.handlerFor(delivery->port))
                handler->receive(delivery->packet);
        } else {
            std::get<Job>(work)(interpreterHeld);
        }
    }
    // Jobs and packets may hold Python objects: release them with the GIL.
    batch.clear();
}

}  // namespace corvane::embed
