#pragma once

#include <memory>

#include "platform/client/boot_status.h"
#include "platform/engine/event_loop.h"

namespace corvane::shell {

// The boot overlay's life: shown → fading (first ready status) → removed
// (the fade finished, or at once for a duration of 0). After the fade has
// begun every later status is ignored; the overlay never comes back. The
// fade runs on the loop's timers, so it can be checked in virtual time. UI
// thread only.
class BootOverlayState {
  public:
    // What the overlay widget does at each step.
    class View {
      public:
        virtual ~View() = default;
        // Opacity from 1 (shown) to 0; pointer events pass through while
        // `passThrough`.
        virtual void showOverlay(double opacity, bool passThrough) = 0;
        // The overlay is gone for good.
        virtual void removeOverlay() = 0;
    };

    // `fadeOutDurationMs` is the "fade_out_duration" option read as a whole
    // number; 0 or less removes the overlay at once.
    BootOverlayState(client::BootStatusHolder& bootStatus, long long fadeOutDurationMs,
                     engine::EventLoop& loop, View& view);
    ~BootOverlayState();
    BootOverlayState(const BootOverlayState&) = delete;
    BootOverlayState& operator=(const BootOverlayState&) = delete;

    // Listens to the holder and handles its current status once.
    void initialise();

    bool fadingOut() const { return fadingOut_; }
    bool removed() const { return removed_; }

  private:
    void onStatus();
    void tick();
    void remove();

    // Watched until the fade begins.
    client::BootStatusHolder& bootStatus_;
    long long fadeOutDurationMs_;
    // Times the fade.
    engine::EventLoop& loop_;
    View& view_;
    // Listener on the holder, 0 once removed.
    client::BootStatusHolder::ListenerId listener_ = 0;
    // True from the first ready status on.
    bool fadingOut_ = false;
    // True once the overlay is gone; never true while `fadingOut_` is false.
    bool removed_ = false;
    // When the fade began, and the timer that advances it.
    engine::Microseconds fadeStart_{0};
    std::shared_ptr<engine::Timer> fadeTimer_;
};

}  // namespace corvane::shell
