/*
 * Moves packets from pushing threads to the loop's thread, holding the lock only to touch the
 * queue, not while posting or delivering.
 */
#include "ui_mailbox.h"

#include <utility>

namespace corvane::embed {

UiMailbox::UiMailbox(engine::EventLoop& loop, Deliver deliver)
    : loop_(loop), deliver_(std::move(deliver)) {}

void UiMailbox::push(Packet packet) {
    bool mustPost = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(packet));
        mustPost = !std::exchange(drainPosted_, true);
    }
    // The task holds a reference, so the mailbox lives until its drain has run.
    if (mustPost) loop_.post([self = shared_from_this()] { self->drain(); });
}

void UiMailbox::drain() {
    std::vector<Packet> batch;
    {
        std::lock_guard lock(mutex_);
        // Emptying the queue and clearing the flag under one lock means a later push always posts
        // a new drain.
        batch.swap(pending_);
        drainPosted_ = false;
    }
    for (const Packet& packet : batch) {
        // A listener may close the port while we deliver.
        if (closed_) return;
        deliver_(packet);
    }
}

void UiMailbox::close() {
    closed_ = true;
    deliver_ = nullptr;
}

}  // namespace corvane::embed
