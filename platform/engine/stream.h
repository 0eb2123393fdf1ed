#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "future.h"

namespace corvane::engine {

// A listener's handle. `cancel` stops delivery at once; the returned future
// completes when the cancellation has taken effect, which here is immediately.
class StreamSubscription {
  public:
    virtual ~StreamSubscription() = default;
    virtual Future<void> cancel() = 0;
};

namespace detail {

template <typename T>
struct BroadcastState {
    struct Listener final : StreamSubscription {
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
        bool active = true;
        Future<void> cancel() override {
            active = false;
            return Future<void>::completed();
        }
    };
    // Every listener ever added and not yet pruned.
    std::vector<std::shared_ptr<Listener>> listeners;
    // True once the controller closed; no event follows.
    bool closed = false;

    template <typename Deliver>
    void forEachActive(Deliver deliver) {
        // A listener may cancel itself or others, or add new ones, while we
        // deliver; new listeners see only later events.
        auto snapshot = listeners;
        for (auto& listener : snapshot) {
            if (listener->active) deliver(*listener);
        }
        std::erase_if(listeners, [](const auto& listener) { return !listener->active; });
    }
};

}  // namespace detail

// A broadcast stream: every active listener receives every later event.
template <typename T>
class Stream {
    using State = detail::BroadcastState<T>;

  public:
    std::shared_ptr<StreamSubscription> listen(std::function<void(const T&)> onData,
                                               std::function<void(std::exception_ptr)> onError = {},
                                               std::function<void()> onDone = {}) const {
        auto listener = std::make_shared<typename State::Listener>();
        listener->onData = std::move(onData);
        listener->onError = std::move(onError);
        listener->onDone = std::move(onDone);
        if (state_->closed) {
            // A broadcast stream that has ended tells a late listener so.
            listener->active = false;
            if (listener->onDone) listener->onDone();
            return listener;
        }
        state_->listeners.push_back(listener);
        return listener;
    }

  private:
    template <typename>
    friend class StreamController;
    explicit Stream(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// The writing end of a broadcast stream; stays on the loop's thread.
template <typename T>
class StreamController {
    using State = detail::BroadcastState<T>;

  public:
    StreamController() : state_(std::make_shared<State>()) {}

    Stream<T> stream() const { return Stream<T>(state_); }
    bool isClosed() const { return state_->closed; }

    void add(const T& event) {
        if (state_->closed) return;
        state_->forEachActive([&event](auto& listener) {
            if (listener.onData) listener.onData(event);
        });
    }

    void addError(std::exception_ptr error) {
        if (state_->closed) return;
        state_->forEachActive([&error](auto& listener) {
            if (listener.onError) listener.onError(error);
        });
    }

    // Ends the stream: every listener gets its done callback once.
    void close() {
        if (state_->closed) return;
        state_->closed = true;
        state_->forEachActive([](auto& listener) {
            listener.active = false;
            if (listener.onDone) listener.onDone();
        });
        state_->listeners.clear();
    }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace corvane::engine
