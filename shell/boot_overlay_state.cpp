/*
 * Turns boot status changes into a timed fade. The first ready status, already held or reported
 * later, starts a periodic timer whose ticks lower the view's opacity. Once the duration has
 * passed, the timer and the listener are dropped and the view is told to remove itself.
 */
#include "boot_overlay_state.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace corvane::shell {
namespace {

// Opacity steps at about the display's frame rate.
constexpr engine::Microseconds kFrame = std::chrono::microseconds(16'667);
// Longer fades are not told apart; the cap keeps the arithmetic in range.
constexpr long long kLongestFadeMs = 1'000'000'000'000;

}  // namespace

BootOverlayState::BootOverlayState(client::BootStatusHolder& bootStatus,
                                   long long fadeOutDurationMs, engine::EventLoop& loop, View& view)
    : bootStatus_(bootStatus), fadeOutDurationMs_(fadeOutDurationMs), loop_(loop), view_(view) {}

BootOverlayState::~BootOverlayState() {
    if (listener_ != 0) bootStatus_.removeListener(listener_);
    if (fadeTimer_) fadeTimer_->cancel();
}

void BootOverlayState::initialise() {
    listener_ = bootStatus_.addListener([this] { onStatus(); });
    // Reads the current value too, since a status that was ready before the listener was added may
    // bring no further change.
    onStatus();
}

void BootOverlayState::onStatus() {
    // The listener stays registered during the fade, so this flag is what keeps a second ready
    // status from restarting it.
    if (fadingOut_ || !bootStatus_.value().ready) return;
    fadingOut_ = true;
    // A negative duration fades like 0: the overlay goes at once.
    if (fadeOutDurationMs_ <= 0) {
        remove();
        return;
    }
    fadeStart_ = loop_.now();
    view_.showOverlay(1.0, true);
    fadeTimer_ = loop_.startPeriodicTimer(kFrame, [this] { tick(); });
}

void BootOverlayState::tick() {
    const auto elapsed = loop_.now() - fadeStart_;
    const auto duration = std::chrono::duration_cast<engine::Microseconds>(
        std::chrono::milliseconds(std::min(fadeOutDurationMs_, kLongestFadeMs)));
    if (elapsed >= duration) {
        remove();
        return;
    }
    // Opacity follows the clock, not a count of ticks, so a late tick does not slow the fade: 100
    // ms into 400 ms gives 0.75. The duration is above 0 here because onStatus handles the rest
    // without a timer.
    view_.showOverlay(
        1.0 - static_cast<double>(elapsed.count()) / static_cast<double>(duration.count()), true);
}

void BootOverlayState::remove() {
    if (removed_) return;
    removed_ = true;
    if (fadeTimer_) std::exchange(fadeTimer_, nullptr)->cancel();
    if (listener_ != 0) bootStatus_.removeListener(std::exchange(listener_, 0));
    view_.removeOverlay();
}

}  // namespace corvane::shell
