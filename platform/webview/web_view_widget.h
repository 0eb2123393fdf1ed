#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

#include "web_view_controller.h"

namespace corvane::webview {

// A view bound to a controller: shows the controller's web view, filling
// the room it is given. The web view moves here from any view it was bound
// to before. Until its first page and while a page loads the view carries
// the style class "web-view-loading", which tools that read the widget tree (a screenshot
// run waiting for the page) can see. UI thread only.
class WebViewWidget : public Gtk::Widget {
  public:
    explicit WebViewWidget(std::shared_ptr<WebViewController> controller);
    ~WebViewWidget() override;

    const std::shared_ptr<WebViewController>& controller() const { return controller_; }

  private:
    void showLoading();

    // Keeps the web view alive while it is shown here.
    std::shared_ptr<WebViewController> controller_;
    // Our handlers of the web view's "notify::is-loading" and "notify::uri".
    std::vector<unsigned long> loadingHandlers_;
};

}  // namespace corvane::webview
