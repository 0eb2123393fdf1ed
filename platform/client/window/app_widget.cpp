/*
 * Hosts the app's page in a GTK widget. The constructor picks a transport and starts a connection;
 * its packets go to the session, which works with the renderer, and the renderer's output comes
 * back through showPage and showRefusal. Packets from the session leave through the same
 * connection. When no transport fits the address there is no connection, and the widget only shows
 * the reason.
 */
#include "app_widget.h"

#include <gtkmm/binlayout.h>
#include <gtkmm/window.h>

#include "controls/built_in_controls.h"
#include "platform/client/protocol_messages.h"
#include "platform/client/socket_backend_channel.h"
#include "platform/engine/debug_print.h"
#include "platform/engine/window/child_widgets.h"
#include "system_brightness.h"

namespace corvane::client {
namespace {

// Works on its own copy of the list, so the settings keep the extensions as they were given.
Extensions withBuiltInControls(Extensions extensions, ClientContext& context) {
    extensions.push_back(std::make_shared<controls::BuiltInControls>(context));
    return extensions;
}

}  // namespace

// Initialisation follows the member order: the renderer reads `settings_`, not the moved-from
// parameter, and the session needs the finished renderer.
AppWidget::AppWidget(ClientContext& context, AppWidgetSettings settings)
    : Glib::ObjectBase("CorvaneAppWidget"),
      context_(context),
      settings_(std::move(settings)),
      renderer_(withBuiltInControls(settings_.extensions, context),
                PageRenderer::Output{
                    .showPage = [this](Gtk::Widget* page) { showPage(page); },
                    .showRefusal = [this](const std::string& text) { showRefusal(text); }}),
      session_(
          settings_.bootStatus,
          [this](const Packet& packet) {
              // Without a connection, as after a refused address, the packet is dropped.
              if (connection_) connection_->send(packet);
          },
          renderer_) {
    set_layout_manager(Gtk::BinLayout::create());
    set_hexpand(true);
    set_vexpand(true);
    set_name("app-widget");
    engine::unparentChildrenOnDestroy(*this);

    ChannelBuilder builder;
    // A given builder wins, and the page URL is then not parsed at all.
    if (settings_.channelBuilder) {
        builder = *settings_.channelBuilder;
    } else if (const auto address = SocketAddress::parse(settings_.pageUrl)) {
        builder = SocketBackendChannel::builderFor(*address);
    } else {
        const std::string problem =
            "Cannot reach the app at \"" + settings_.pageUrl +
            "\": the client connects to tcp://127.0.0.1:PORT addresses only";
        engine::debugPrint(problem);
        // A message in the status turns a BootScreen on this holder to its error view, headed
        // "Error running app" for this stage.
        settings_.bootStatus.set(
            BootStatus{.stage = BootStage::startingUp, .message = problem, .ready = false});
        showRefusal(problem);
        return;
    }
    // Registration is passed as a function, so the size and theme are read when it is called and
    // not now.
    connection_ = std::make_unique<AppConnection>(
        context_.loop, std::move(builder),
        AppConnection::Handlers{
            .registration = [this] { return registration(); },
            .connectionStarted = [this] { session_.connectionStarted(); },
            .packetReceived = [this](const Packet& packet) { session_.packetReceived(packet); },
        });
    // Started only after `connection_` is set, so that the session can already send through it.
    connection_->start();
}

AppWidget::~AppWidget() {
    // The connection goes first: nothing may arrive for a page being torn
    // down.
    connection_.reset();
    engine::unparentChildren(*this);
}

// A page already in place is not taken out and put back. Null leaves the widget empty.
void AppWidget::showPage(Gtk::Widget* page) {
    // The page or the refusal note is the only child.
    if (page != nullptr && page->get_parent() == this) return;
    engine::unparentChildren(*this);
    if (page != nullptr) page->set_parent(*this);
}

void AppWidget::showRefusal(const std::string& text) {
    auto* note = Gtk::make_managed<Gtk::Label>(text);
    note->set_wrap(true);
    note->set_selectable(true);
    note->set_margin(24);
    showPage(note);
}

Packet AppWidget::registration() const {
    protocol::Registration registration{
        .platform = "linux",
        .theme = systemBrightness() == BootScreenOptions::Brightness::dark ? "dark" : "light",
        .width = std::nullopt,
        .height = std::nullopt,
    };
    int width = get_width();
    int height = get_height();
    // Before the first layout the widget measures 0 by 0, so the window's default size serves
    // instead: 800 by 600 there registers as 800 by 600. If either number is still not positive,
    // both fields stay absent.
    if ((width <= 0 || height <= 0) && get_root() != nullptr) {
        if (auto* window = dynamic_cast<const Gtk::Window*>(get_root()))
            window->get_default_size(width, height);
    }
    if (width > 0 && height > 0) {
        registration.width = width;
        registration.height = height;
    }
    return protocol::encodeRegister(registration);
}

}  // namespace corvane::client
