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
class Future;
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
    // True once the error reached a listener (or was reported).
    bool errorDelivered = false;
    // Listeners waiting for completion.
    std::vector<Listener> listeners;

    FutureState() = default;
    FutureState(const FutureState&) = delete;
    FutureState& operator=(const FutureState&) = delete;
    // The end of a chain nobody listened to: its error must still be seen.
    ~FutureState() {
        if (error == nullptr || errorDelivered) return;
        try {
            reportUnhandledFutureError(error);
        } catch (...) {
            // A destructor cannot pass the failure of the report on; the
            // error itself had nowhere to go either.
        }
    }

    bool completed() const { return value.has_value() || error != nullptr; }

    void notify(Listener& listener) {
        if (value.has_value()) {
            if (listener.onValue) listener.onValue(*value);
            return;
        }
        errorDelivered = true;
        if (listener.onError) {
            listener.onError(error);
        } else {
            reportUnhandledFutureError(error);
        }
    }

    void listen(Listener listener) {
        if (completed()) {
            notify(listener);
        } else {
            listeners.push_back(std::move(listener));
        }
    }
};

template <typename T>
struct ValueCallbackOf {
    using type = std::function<void(const T&)>;
};
template <>
struct ValueCallbackOf<void> {
    using type = std::function<void()>;
};

// What a step of a chain returns, and the value type of the future that
// carries it: a step returning Future<U> gives Future<U>, not a future of a
// future.
template <typename R>
struct ChainedValue {
    using type = R;
    static constexpr bool isFuture = false;
};
template <typename U>
struct ChainedValue<Future<U>> {
    using type = U;
    static constexpr bool isFuture = true;
};

template <typename T, typename Step>
struct StepResultOf {
    using type = std::remove_cvref_t<std::invoke_result_t<Step&, const T&>>;
};
template <typename Step>
struct StepResultOf<void, Step> {
    using type = std::remove_cvref_t<std::invoke_result_t<Step&>>;
};

}  // namespace detail

// A value that arrives later, on the loop's thread. Listeners run
// synchronously when the completer completes, or at once when added to a
// future that has already completed. Not thread-safe: futures stay on the
// thread that made them.
//
// Two ways to use one:
// - `then(step)` chains: the returned future completes with what `step`
//   returns once it has run on this future's value. A step may return a
//   future, whose outcome the chain then waits for. An error (this future's,
//   or one a step throws) skips every later step and reaches the end of the
//   chain, so a sequence of asynchronous steps reads as a flat list.
// - `then(onValue, onError)` ends a chain: it listens for the outcome.
// An error that reaches no listener is reported through the debug print.
template <typename T>
class Future {
    using State = detail::FutureState<T>;

  public:
    using ValueCallback = typename detail::ValueCallbackOf<T>::type;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    void then(ValueCallback onValue, ErrorCallback onError) const {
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
        state_->listen(std::move(listener));
    }

    template <typename Step>
    auto then(Step step) const {
        using Result = typename detail::StepResultOf<T, Step>::type;
        using Chained = detail::ChainedValue<Result>;
        using Next = typename Chained::type;
        // What the step gave, held until the step has returned: the next
        // future completes outside the try, so that a listener throwing is
        // not taken for the step throwing.
        using Outcome = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        Completer<Next> next;
        typename State::Listener listener;
        listener.onValue = [step = std::move(step),
                            next](const typename State::Value& value) mutable {
            std::optional<Outcome> outcome;
            try {
                if constexpr (std::is_void_v<Result>) {
                    callStep(step, value);
                    outcome.emplace();
                } else {
                    outcome.emplace(callStep(step, value));
                }
            } catch (...) {
                next.completeError(std::current_exception());
                return;
            }
            if constexpr (Chained::isFuture) {
                outcome->forwardTo(next);
            } else if constexpr (std::is_void_v<Next>) {
                next.complete();
            } else {
                next.complete(std::move(*outcome));
            }
        };
        listener.onError = [next](std::exception_ptr error) mutable {
            next.completeError(std::move(error));
        };
        state_->listen(std::move(listener));
        return next.future();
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
    template <typename>
    friend class Future;
    friend class Completer<T>;
    explicit Future(std::shared_ptr<State> state) : state_(std::move(state)) {}

    template <typename Step>
    static decltype(auto) callStep(Step& step, const typename State::Value& value) {
        if constexpr (std::is_void_v<T>) {
            return step();
        } else {
            return step(value);
        }
    }

    // Completes `target` with this future's outcome once there is one.
    void forwardTo(Completer<T> target) const {
        typename State::Listener listener;
        listener.onValue = [target](const typename State::Value& value) mutable {
            if constexpr (std::is_void_v<T>) {
                target.complete();
            } else {
                target.complete(value);
            }
        };
        listener.onError = [target](std::exception_ptr error) mutable {
            target.completeError(std::move(error));
        };
        state_->listen(std::move(listener));
    }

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

// The first step of a chain, run now: the returned future completes with
// what `step` returns (or, when it returns a future, with that future's
// outcome), or fails with what it throws.
template <typename Step>
auto futureOf(Step step) {
    return Future<void>::completed().then(std::move(step));
}

}  // namespace corvane::engine
