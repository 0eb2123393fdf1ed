#pragma once

#include <cassert>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::engine {

template <typename T>
class Completer;

namespace detail {

void reportUnhandledFutureError(std::exception_ptr error);

template <typename T>
struct FutureState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct Listener {
        std::function<void(const Value&)> onValue;
        std::function<void(std::exception_ptr)> onError;
    };
    // Set once: the value, or the error below.
    std::optional<Value> value;
    std::exception_ptr error;
    // Listeners waiting for completion.
    std::vector<Listener> listeners;

    bool completed() const { return value.has_value() || error != nullptr; }

    void notify(Listener& listener) {
        if (value.has_value()) {
            if (listener.onValue) listener.onValue(*value);
        } else if (listener.onError) {
            listener.onError(error);
        } else {
            reportUnhandledFutureError(error);
        }
    }
};

}  // namespace detail

// A value that arrives later, on the loop's thread. Listeners run
// synchronously when the completer completes, or at once when added to a
// future that has already completed. Not thread-safe: futures stay on the
// thread that made them.
namespace detail {
template <typename T>
struct ValueCallbackOf {
    using type = std::function<void(const T&)>;
};
template <>
struct ValueCallbackOf<void> {
    using type = std::function<void()>;
};
}  // namespace detail

template <typename T>
class Future {
    using State = detail::FutureState<T>;

  public:
    using ValueCallback = typename detail::ValueCallbackOf<T>::type;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    void then(ValueCallback onValue, ErrorCallback onError = {}) const {
        typename State::Listener listener;
        if constexpr (std::is_void_v<T>) {
            if (onValue)
                listener.onValue = [onValue = std::move(onValue)](const std::monostate&) {
                    onValue();
                };
        } else {
            listener.onValue = std::move(onValue);
        }
        listener.onError = std::move(onError);
        if (state_->completed()) {
            state_->notify(listener);
        } else {
            state_->listeners.push_back(std::move(listener));
        }
    }

    bool isCompleted() const { return state_->completed(); }

    // A future that has already completed.
    template <typename U = T>
    requires std::is_void_v<U>
    static Future completed() {
        auto state = std::make_shared<State>();
        state->value.emplace();
        return Future(std::move(state));
    }

  private:
    friend class Completer<T>;
    explicit Future(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// The writing end of a future. Completes at most once; a second completion is
// a programming error.
template <typename T>
class Completer {
    using State = detail::FutureState<T>;

  public:
    Completer() : state_(std::make_shared<State>()) {}

    Future<T> future() const { return Future<T>(state_); }
    bool isCompleted() const { return state_->completed(); }

    template <typename U = T>
    requires std::is_void_v<U>
    void complete() {
        finish([](State& state) { state.value.emplace(); });
    }

    template <typename U = T>
    requires(!std::is_void_v<U>) void complete(U value) {
        finish([&value](State& state) { state.value.emplace(std::move(value)); });
    }

    void completeError(std::exception_ptr error) {
        assert(error != nullptr);
        finish([&error](State& state) { state.error = std::move(error); });
    }

  private:
    template <typename Set>
    void finish(Set set) {
        assert(!state_->completed() && "a completer completes once");
        set(*state_);
        // Listeners may add listeners; take the list first.
        auto listeners = std::move(state_->listeners);
        state_->listeners.clear();
        for (auto& listener : listeners) state_->notify(listener);
    }

    std::shared_ptr<State> state_;
};

}  // namespace corvane::engine
