// The deadline of a whole exchange with the update service, on a clock the
// test sets: each step gets its own limit until the end draws near, then
// what is left, then nothing.
#include "exchange_deadline.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane::updater::bindings {
namespace {

using Seconds = ExchangeDeadline::Seconds;
using std::chrono::milliseconds;

const ExchangeDeadline::Clock::time_point kStart{std::chrono::hours(1)};

TEST(ExchangeDeadline, StepsKeepTheirOwnLimitWhileEnoughTimeIsLeft) {
    const ExchangeDeadline deadline(kStart, Seconds(10));
    EXPECT_EQ(deadline.stepTimeout(kStart, Seconds(0.5)), Seconds(0.5));
    EXPECT_EQ(deadline.stepTimeout(kStart + milliseconds(9500), Seconds(0.5)), Seconds(0.5));
}

TEST(ExchangeDeadline, AStepNearTheEndGetsOnlyWhatIsLeft) {
    const ExchangeDeadline deadline(kStart, Seconds(10));
    const auto timeout = deadline.stepTimeout(kStart + milliseconds(9750), Seconds(10));
    ASSERT_TRUE(timeout.has_value());
    EXPECT_NEAR(timeout->count(), 0.25, 1e-9);
}

TEST(ExchangeDeadline, NoStepStartsAtOrAfterTheEnd) {
    const ExchangeDeadline deadline(kStart, Seconds(10));
    EXPECT_EQ(deadline.stepTimeout(kStart + std::chrono::seconds(10), Seconds(10)), std::nullopt);
    EXPECT_EQ(deadline.stepTimeout(kStart + std::chrono::hours(2), Seconds(10)), std::nullopt);
}

// A drip of one byte every 9 seconds never trips a 10-second read time-out,
// but the third read of the exchange has nothing left.
TEST(ExchangeDeadline, ADripEndsWithinTheExchangeTime) {
    const ExchangeDeadline deadline(kStart, Seconds(10));
    auto now = kStart;
    int reads = 0;
    while (deadline.stepTimeout(now, Seconds(10))) {
        ++reads;
        now += std::chrono::seconds(9);
    }
    EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace corvane::updater::bindings
