#include "common/lifetime_flag.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace corvane::common {
namespace {

// An owner that hands out callbacks which may run after it has gone.
struct Owner {
    int calls = 0;
    LifetimeFlag lifetime;

    std::function<bool()> callback() {
        return [this, alive = lifetime.watch()] {
            if (!alive.alive()) return false;
            ++calls;
            return true;
        };
    }
};

TEST(LifetimeFlag, CallbacksSeeTheirOwnerUntilItIsDestroyed) {
    auto owner = std::make_unique<Owner>();
    const auto early = owner->callback();
    EXPECT_TRUE(early());
    EXPECT_EQ(owner->calls, 1);
    const auto late = owner->callback();
    owner.reset();
    // Under AddressSanitizer a callback that touched its owner now would fail.
    EXPECT_FALSE(early());
    EXPECT_FALSE(late());
}

TEST(LifetimeFlag, LoweringEndsEveryWatcherWhileTheOwnerLives) {
    Owner owner;
    const auto before = owner.callback();
    owner.lifetime.lower();
    const auto after = owner.callback();
    EXPECT_FALSE(before());
    EXPECT_FALSE(after());
    EXPECT_EQ(owner.calls, 0);
}

}  // namespace
}  // namespace corvane::common
