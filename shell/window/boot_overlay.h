#pragma once

#include <gtkmm/widget.h>

#include "platform/client/boot_screen_options.h"
#include "platform/client/client_context.h"
#include "platform/client/extension.h"
#include "shell/boot_overlay_state.h"

namespace corvane::shell {

// Lies above the app layer and shows the client's boot screen from the first
// frame until the app is ready; then fades out over "fade_out_duration"
// milliseconds, letting pointer events through to the app while it fades,
// and disappears for good.
class BootOverlay : public Gtk::Widget, private BootOverlayState::View {
  public:
    BootOverlay(client::ClientContext& context, client::BootStatusHolder& bootStatus,
                const client::BootScreenOptions& options, const client::Extensions& extensions);
    ~BootOverlay() override;

    const BootOverlayState& state() const { return state_; }

  private:
    void showOverlay(double opacity, bool passThrough) override;
    void removeOverlay() override;

    BootOverlayState state_;
};

}  // namespace corvane::shell
