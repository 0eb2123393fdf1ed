// The end of one whole exchange with the update service. A per-read
// time-out alone lets a service that sends a byte every few seconds hold the
// exchange forever; the deadline shortens each blocking step to what is left.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace corvane::updater::bindings {

class ExchangeDeadline {
  public:
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;

    ExchangeDeadline(Clock::time_point start, Seconds allowed)
        : end_(start + std::chrono::duration_cast<Clock::duration>(allowed)) {}

    // How long the next blocking step may wait at `now`: its own limit
    // `stepLimit`, cut to what is left of the exchange. Nothing once the
    // exchange has used up its time.
    std::optional<Seconds> stepTimeout(Clock::time_point now, Seconds stepLimit) const {
        const Seconds left = end_ - now;
        if (left <= Seconds::zero()) return std::nullopt;
        return std::min(left, stepLimit);
    }

  private:
    Clock::time_point end_;  // the exchange fails when a step would start after this
};

}  // namespace corvane::updater::bindings
