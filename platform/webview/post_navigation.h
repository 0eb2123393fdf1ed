#pragma once

#include <optional>
#include <string>

#include "platform/engine/future.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GError GError;

namespace corvane::webview {

// A top-level POST navigation. WebKitGTK's URI request has no method to
// set, so the view first loads a blank document of ours (address
// "about:blank", which WebKit keeps out of the history) and, once it has
// loaded, submits an empty form with method "post" to the address from a
// script world of our own: the page's scripts neither run nor see it, and it
// works while the page's JavaScript is disabled. The submission is a real
// navigation of the view: cookies, redirects, history, the navigation
// decision and the page events all apply to it, and going back leads to the
// page before the POST. The blank document's own load events are none of
// the page's: the controller tells this object of every load event and
// reports only what it says is the page's. UI thread only.
class PostNavigation {
  public:
    explicit PostNavigation(WebKitWebView* view) : view_(view) {}

    // Loads the blank document; the future completes once the form has been
    // submitted, or fails with the reason it could not be.
    engine::Future<void> start(const std::string& address);

    // Another load of the view begins (ours or the page's): a POST that has
    // not been submitted fails, and the blank document's remaining events
    // are told apart from the new load's.
    void giveWay();

    // True when a navigation to `address` is the blank document's: a POST
    // waits for it, or it was given up and may still be decided or start.
    bool isBlankDocument(const std::string& address) const;

    // The view decided to navigate to `address` (not the blank document)
    // with `method`: unless that is the submitted form, another load begins.
    void navigationDecided(const std::string& method);

    // True while the blank document loads for a POST: the view's address
    // and progress are not the page's.
    bool loading() const { return state_ == State::waitingForBlankDocument; }

    // The address to report for a load that started (a submitted form's
    // load starts while the view still shows the blank document's address),
    // or none when the start is the blank document's.
    std::optional<std::string> loadStarted(const std::string& address);
    // Each true when the event is the blank document's, not the page's.
    bool loadCommitted(const std::string& address);
    bool loadFailed(const GError& error);
    bool loadFinished(const std::string& address);

  private:
    enum class State {
        idle,
        // The blank document loads; the form goes once it has.
        waitingForBlankDocument,
        // The form is submitted; its load has not started yet.
        submitted,
        // Another load took the place of the blank document, whose events
        // may still come until that load starts.
        givenUp,
    };

    void submitForm();
    void fail(const std::string& reason);

    // The view navigated; not owned.
    WebKitWebView* view_;
    State state_ = State::idle;
    // The POST's address: waiting for the blank document, or submitted.
    std::string address_;
    // The caller's future, while waiting for the blank document.
    std::optional<engine::Completer<void>> completer_;
    // How the blank document's load failed.
    std::optional<std::string> blankDocumentFailure_;
};

}  // namespace corvane::webview
