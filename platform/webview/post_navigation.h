#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/engine/future.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GError GError;

namespace corvane::webview {

// A top-level POST navigation. WebKitGTK's URI request has no method to
// set, so the view first loads a blank document of ours (address
// "about:blank") and, once it has loaded, submits an empty form with method
// "post" to the address from a script world of our own: the page's scripts
// neither run nor see it, and it works while the page's JavaScript is
// disabled. The submission is a real navigation of the view: cookies,
// redirects, history, the navigation decision and the page events all
// apply to it. The blank document's own load is hidden from the navigation
// delegate. UI thread only.
class PostNavigation {
  public:
    explicit PostNavigation(WebKitWebView* view) : view_(view) {}

    // Loads the blank document; the future completes once the form has been
    // submitted, or fails with the reason it could not be. A second start
    // before the first has submitted fails the first.
    engine::Future<void> start(const std::string& address);

    // True while the blank document loads: its events are not the page's.
    bool loading() const { return pending_.has_value(); }

    // The view's load events, passed on by the controller.
    void loadFailed(const GError& error);
    void loadFinished();

    // The address of the POST navigation that is starting, once: when its
    // load starts the view still shows the blank document's address.
    std::optional<std::string> takeStartingAddress() { return std::exchange(submitted_, {}); }

  private:
    struct Pending {
        std::string address;
        engine::Completer<void> completer;
        // Set when the blank document failed to load.
        std::optional<std::string> failure;
    };

    // The view navigated; not owned.
    WebKitWebView* view_;
    // The navigation waiting for its blank document.
    std::optional<Pending> pending_;
    // The address a form was submitted to, until its load starts.
    std::optional<std::string> submitted_;
};

}  // namespace corvane::webview
