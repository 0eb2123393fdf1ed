#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/client/control_description.h"
#include "platform/engine/future.h"
#include "platform/webview/load_request.h"
#include "platform/webview/web_view_controller.h"

namespace corvane::extensions::webview {

// The state of one web view control: its controller, made once and used
// for the state's whole life, and whether the optional event handlers are
// installed. Made by WebviewMobileAndMac; UI thread only.
// The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
class WebviewMobileAndMacState : public std::enable_shared_from_this<WebviewMobileAndMacState> {
  public:
    // Made and initialised: method listener, controller, navigation
    // delegate, JavaScript mode and then the first load, optional handlers.
    static std::shared_ptr<WebviewMobileAndMacState> create(
        std::shared_ptr<client::ControlDescription> control);
    WebviewMobileAndMacState(const WebviewMobileAndMacState&) = delete;
    WebviewMobileAndMacState& operator=(const WebviewMobileAndMacState&) = delete;

    // Runs at the first build and at every rebuild (each change of the
    // description): installs the handlers the control has gained, sets the
    // background colour, and returns the view bound to the controller (the
    // same managed widget each time).
    Gtk::Widget* build();

    // Removes the method listener. The controller is not released here: it
    // goes with the last of the state and the view.
    void dispose();

  private:
    explicit WebviewMobileAndMacState(std::shared_ptr<client::ControlDescription> control);
    void initialise();

    void setOptionalEventHandlers();
    // Installs an optional handler (by `install`, given the state's weak
    // pointer) when the control has one for `event` and `installed` is
    // false; prints why when installing fails.
    template <typename Install>
    void installHandlerOnce(bool WebviewMobileAndMacState::*installed, const char* event,
                            Install install);
    engine::Future<void> load(const std::string& address,
                              corvane::webview::LoadRequestMethod method);
    bool shouldPreventNavigation(const std::string& address) const;
    engine::Future<nlohmann::json> invokeMethod(const std::string& name,
                                                const nlohmann::json& arguments);

    // The control this state shows.
    std::shared_ptr<client::ControlDescription> control_;
    // The web view; shared with the view bound to it.
    std::shared_ptr<corvane::webview::WebViewController> controller_;
    // True once the console-message handler is installed or being installed.
    bool consoleHandlerSet_ = false;
    // True once the alert-dialog handler is installed or being installed.
    bool alertHandlerSet_ = false;
    // Our invoke-method listener on the description.
    client::ControlDescription::ListenerId methodListener_ = 0;
    // The view bound to the controller; managed, owned by the widget
    // that shows it.
    Gtk::Widget* view_ = nullptr;
};

}  // namespace corvane::extensions::webview
