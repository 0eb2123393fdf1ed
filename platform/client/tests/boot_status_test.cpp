/*
 * Checks when a BootStatusHolder tells its listeners of a status: set stores the value before it
 * calls them, and a status equal to the current one calls nobody. Listeners may read the holder
 * and remove registrations from inside the call.
 */
#include "platform/client/boot_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::client {
namespace {

TEST(BootStatusHolder, StartsStartingUpWithoutMessageAndNotReady) {
    BootStatusHolder holder;
    EXPECT_EQ(holder.value(), (BootStatus{BootStage::startingUp, std::nullopt, false}));
}

TEST(BootStatusHolder, NotifiesOnlyWhenStageMessageOrReadyChange) {
    BootStatusHolder holder;
    int notified = 0;
    holder.addListener([&] { ++notified; });

    holder.set(BootStatus{BootStage::startingUp, std::nullopt, false});
    EXPECT_EQ(notified, 0) << "an equal status notifies nobody";

    // Four of these five calls notify: the new stage, the empty message, "boom", and ready. The
    // third repeats the second and stays silent.
    holder.set(BootStatus{BootStage::preparing, std::nullopt, false});
    holder.set(BootStatus{BootStage::preparing, std::string(), false});
    holder.set(BootStatus{BootStage::preparing, std::string(), false});
    holder.set(BootStatus{BootStage::preparing, std::string("boom"), false});
    holder.set(BootStatus{BootStage::preparing, std::string("boom"), true});
    EXPECT_EQ(notified, 4) << "an empty message differs from no message; each field counts";
}

TEST(BootStatusHolder, ListenersSeeTheNewValueAndMayRemoveThemselvesOrOthers) {
    BootStatusHolder holder;
    std::vector<std::string> heard;
    // The first listener captures both ids by reference, since neither is known until its
    // addListener has returned.
    BootStatusHolder::ListenerId second = 0;
    BootStatusHolder::ListenerId first = holder.addListener([&] {
        heard.push_back("first:" + holder.value().message.value_or("-"));
        holder.removeListener(first);
        holder.removeListener(second);
    });
    second = holder.addListener([&] { heard.push_back("second"); });

    // "second" is still registered when this notification begins, yet it must not run once the
    // first listener has removed it.
    holder.set(BootStatus{BootStage::startingUp, std::string("a"), false});
    holder.set(BootStatus{BootStage::startingUp, std::string("b"), false});

    EXPECT_EQ(heard, std::vector<std::string>{"first:a"});
}

}  // namespace
}  // namespace corvane::client
