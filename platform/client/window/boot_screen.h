#pragma once

#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

#include <memory>
#include <string>

#include "platform/client/boot_screen_options.h"
#include "platform/client/boot_status.h"
#include "platform/client/client_context.h"
#include "platform/client/extension.h"

namespace corvane::client {

// Shows start-up as the boot status holder says, following every change:
// the loading view while the status has no message (a spinner of
// "spinner_size" points when positive, and "prepare_message" or
// "startup_message" below it when not empty), the error view while it has
// one (a card headed "Error starting app" while preparing, "Error running
// app" otherwise, a "Copy" button that puts the message on the clipboard and
// says "Copied to clipboard" for 4 seconds, and the message as selectable,
// scrollable text). "theme_mode" and the "_dark"/"_light" colour options
// ("bgcolor", "spinner_color", "text_color") colour it.
class BootScreen : public Gtk::Widget {
  public:
    BootScreen(ClientContext& context, BootScreenOptions options, BootStatusHolder& holder);
    ~BootScreen() override;

  private:
    class LoadingView;
    class ErrorView;

    void statusChanged();

    // Loop and plugins for the error view's Copy.
    ClientContext& context_;
    // Options of this build.
    BootScreenOptions options_;
    // Followed for the whole life of the screen.
    BootStatusHolder& holder_;
    BootStatusHolder::ListenerId listener_ = 0;
    // What `view_` shows, so an equal status keeps the view (and its note).
    std::optional<BootStatus> shown_;
    // The background colour's style.
    Glib::RefPtr<Gtk::CssProvider> style_;
};

// The boot screen resolver: the boot screen named `name` from the first
// extension that offers one, otherwise the client's own.
Gtk::Widget* resolveBootScreen(const std::string& name, const Extensions& extensions,
                               ClientContext& context, const BootScreenOptions& options,
                               BootStatusHolder& holder);

}  // namespace corvane::client
