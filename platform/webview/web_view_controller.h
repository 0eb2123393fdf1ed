#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console_message.h"
#include "javascript_alert_dialog.h"
#include "javascript_mode.h"
#include "load_request.h"
#include "navigation_delegate.h"
#include "platform/engine/future.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace corvane::webview {

class ConsoleScript;
class PostNavigation;
class ZoomGestures;

// A colour with components from 0 to 1.
struct BackgroundColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// One web view of WebKitGTK and everything the app does with it. The
// controller owns the web view; a WebViewWidget shows it. Operations answer
// with futures that complete on a later turn of the UI loop, or with the
// component's error. UI thread only.
class WebViewController {
  public:
    // A web view with WebKitGTK's default settings in the default network
    // session.
    WebViewController();
    ~WebViewController();
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    engine::Future<void> setNavigationDelegate(NavigationDelegate delegate);
    engine::Future<void> setJavaScriptMode(JavaScriptMode mode);
    engine::Future<void> setBackgroundColor(const BackgroundColour& colour);
    // Installs the console-message handler (once per controller).
    engine::Future<void> setOnConsoleMessage(std::function<void(const ConsoleMessage&)> handler);
    // Installs the alert handler: the page's alert() shows no dialog and
    // returns once the handler's future has completed.
    engine::Future<void> setOnJavaScriptAlertDialog(
        std::function<engine::Future<void>(const JavaScriptAlertDialogRequest&)> handler);

    // Loads the local file at the absolute `path`.
    engine::Future<void> loadFile(const std::string& path);
    engine::Future<void> loadRequest(const LoadRequestParams& params);
    // Shows `html`; relative addresses resolve against `baseUrl`.
    engine::Future<void> loadHtmlString(const std::string& html,
                                        const std::optional<std::string>& baseUrl);
    engine::Future<void> reload();
    engine::Future<bool> canGoBack();
    engine::Future<bool> canGoForward();
    engine::Future<void> goBack();
    engine::Future<void> goForward();
    engine::Future<void> enableZoom(bool enabled);
    // Memory and disk cache of the view's network session.
    engine::Future<void> clearCache();
    // Local storage of every site in the view's network session.
    engine::Future<void> clearLocalStorage();
    engine::Future<std::optional<std::string>> currentUrl();
    engine::Future<std::optional<std::string>> getTitle();
    engine::Future<std::optional<std::string>> getUserAgent();
    // Runs `script` in the page; completes when it has run, fails with the
    // exception it threw.
    engine::Future<void> runJavaScript(const std::string& script);
    engine::Future<void> scrollTo(long long x, long long y);
    engine::Future<void> scrollBy(long long x, long long y);

    // The web view, for WebViewWidget.
    GtkWidget* widget() const;

  private:
    // The WebKit signal handlers, in the .cpp.
    friend struct WebViewSignals;

    engine::Future<void> scroll(const char* body, long long x, long long y);

    // The web view; one reference of ours.
    WebKitWebView* view_;
    // Where navigations are reported; empty callbacks until set.
    NavigationDelegate delegate_;
    // The last progress reported, so each percentage goes out once.
    int lastProgress_ = -1;
    // The address the page's current load started with.
    std::string startedAddress_;
    // The address of a load the app asked for, until it starts.
    std::optional<std::string> askedAddress_;
    // Zooming by keyboard, wheel and pinch.
    std::unique_ptr<ZoomGestures> zoom_;
    // POST navigations through a blank document.
    std::unique_ptr<PostNavigation> postNavigation_;
    // Present once the console-message handler is installed.
    std::unique_ptr<ConsoleScript> consoleScript_;
    std::function<void(const ConsoleMessage&)> onConsoleMessage_;
    // Empty until the alert handler is installed.
    std::function<engine::Future<void>(const JavaScriptAlertDialogRequest&)> onAlert_;
};

}  // namespace corvane::webview
