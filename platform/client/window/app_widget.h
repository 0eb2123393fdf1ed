#pragma once

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>

#include "page_renderer.h"
#include "platform/client/app_connection.h"
#include "platform/client/backend_channel.h"
#include "platform/client/boot_screen_options.h"
#include "platform/client/boot_status.h"
#include "platform/client/client_context.h"
#include "platform/client/client_session.h"
#include "platform/client/data_channel.h"
#include "platform/client/extension.h"

namespace corvane::client {

struct AppWidgetSettings {
    // Where the program is: "tcp://127.0.0.1:PORT" in developer mode, the
    // bridge page URL in packaged mode.
    std::string pageUrl;
    std::string assetsDir;
    // Which boot screen the client's resolver gives.
    std::string bootScreenName = "tavo";
    BootScreenOptions bootScreenOptions;
    // Updated by the client, never disposed by it.
    BootStatusHolder& bootStatus;
    Extensions extensions;
    // How to reach the program; absent: the client picks its own transport
    // from the address.
    std::optional<ChannelBuilder> channelBuilder;
    std::shared_ptr<DataChannelFactory> dataChannelFactory;
};

// The UI framework client's app widget: connects to the program (again
// after every loss, forever), registers, and draws the page the program
// describes. UI thread only.
class AppWidget : public Gtk::Widget {
  public:
    AppWidget(ClientContext& context, AppWidgetSettings settings);
    ~AppWidget() override;

    const AppWidgetSettings& settings() const { return settings_; }

  private:
    void showPage(Gtk::Widget* page);
    void showRefusal(const std::string& text);
    Packet registration() const;

    // The engine's loop and plugins.
    ClientContext& context_;
    AppWidgetSettings settings_;
    // Draws the page; the last extension is the client's own controls.
    PageRenderer renderer_;
    // The protocol on the current connection.
    ClientSession session_;
    // Keeps the connection; absent when no transport serves the address.
    std::unique_ptr<AppConnection> connection_;
};

}  // namespace corvane::client
