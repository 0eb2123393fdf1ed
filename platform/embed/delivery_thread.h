#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "handler_registry.h"

namespace corvane::embed {

// Carries work from the UI side to Python without ever making the UI thread
// wait for the GIL: senders queue and return; this thread takes the GIL once
// per batch and calls the handlers.
class DeliveryThread {
  public:
    // Work that is not a packet (session announcements). Told whether it
    // runs with the GIL held, which is so once an interpreter runs.
    using Job = std::function<void(bool interpreterHeld)>;

    explicit DeliveryThread(const HandlerRegistry& handlers);
    ~DeliveryThread();
    DeliveryThread(const DeliveryThread&) = delete;
    DeliveryThread& operator=(const DeliveryThread&) = delete;

    // Any thread. The packet goes to whichever handler the port has when it
    // is delivered; none then means it is dropped.
    void deliver(PortNumber port, Packet packet);
    void run(Job job);

    // Called once the interpreter is initialised: batches take the GIL from
    // then on.
    void useInterpreter();

  private:
    struct PacketDelivery {
        PortNumber port;
        Packet packet;
    };
    using Work = std::variant<PacketDelivery, Job>;

    void enqueue(Work work);
    void awaitWork();
    void loop();
    void process(std::vector<Work>& batch, bool interpreterHeld);

    // Read for each packet as it is delivered.
    const HandlerRegistry& handlers_;
    // Set once an interpreter runs in the process.
    std::atomic<bool> interpreterReady_{false};
    // How long the thread watches for more work before it sleeps.
    static constexpr std::chrono::microseconds kSpinBeforeSleeping{50};
    // Room for this many queued items is kept between batches; more is
    // given back once the batch is done.
    static constexpr std::size_t kKeptBatchCapacity = 4096;
    // True while `queue_` may hold work; read without the lock while the
    // thread watches for work.
    std::atomic<bool> hasWork_{false};

    // Guards the three members below.
    std::mutex mutex_;
    // Wakes the thread when work arrives or it must stop.
    std::condition_variable wake_;
    // Work queued since the last batch.
    std::vector<Work> queue_;
    // Set by the destructor.
    bool stopping_ = false;
    // True while the thread waits on `wake_`; only then is it notified.
    bool sleeping_ = false;

    // Thread that calls the handlers. Declared last: starts after the rest
    // is built.
    std::thread thread_;
};

}  // namespace corvane::embed
