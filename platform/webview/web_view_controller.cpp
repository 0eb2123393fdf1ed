/*
 * Drives one WebKitWebView for the app and reports what the view does. Operations go straight to
 * the view and answer through futures, on a later turn of the UI loop or from the callback of an
 * asynchronous WebKit call. Signals come back through WebViewSignals, which asks PostNavigation
 * whether an event belongs to a POST's blank document before it calls the delegate. Loads that
 * name an address leave it in askedAddress_ until the load starts, and startedAddress_ then keeps
 * it for the commit, so each load must first make a pending POST give way.
 */
#include "web_view_controller.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "console_script.h"
#include "post_navigation.h"
#include "script_world.h"
#include "zoom_gestures.h"

namespace corvane::webview {
namespace {

// The controller of a web view, for signals whose handler outlives it.
constexpr const char* kControllerKey = "corvane-web-view-controller";

using Task = std::function<void()>;

// Runs `task` on a later turn of the UI loop: every operation answers
// asynchronously, as the app's code expects of the component.
void later(Task task) {
    // The source owns the task through its destroy notification, so the task is deleted after it
    // has run and also when the source is removed before its turn.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            // Ends the source after one run; a task that ran twice would complete its completer
            // twice.
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

// The task holds a copy of the completer, because a std::function needs something it can copy.
// Completing that copy settles the future returned here.
engine::Future<void> doneLater() {
    engine::Completer<void> completer;
    later([completer]() mutable { completer.complete(); });
    return completer.future();
}

// The value is taken when the operation is called, not when the answer arrives: a canGoBack()
// answer tells how things stood at the call.
template <typename T>
engine::Future<T> answerLater(T value) {
    engine::Completer<T> completer;
    later(
        [completer, value = std::move(value)]() mutable { completer.complete(std::move(value)); });
    return completer.future();
}

// T only sets the type of the future; no value of it is made. The error is a runtime_error with
// the given text.
template <typename T>
engine::Future<T> failLater(std::string text) {
    engine::Completer<T> completer;
    later([completer, text = std::move(text)]() mutable {
        completer.completeError(std::make_exception_ptr(std::runtime_error(text)));
    });
    return completer.future();
}

// Keeps null apart from the empty string: null gives none, "" gives a string of length 0.
std::optional<std::string> optionalText(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

// Takes the error and frees it.
std::exception_ptr errorOf(GError* error) {
    // Copied first, because g_error_free releases the message along with the error.
    std::string text = error->message;
    g_error_free(error);
    return std::make_exception_ptr(std::runtime_error(text));
}

// The completer of one GIO-style asynchronous call, passed as its user
// data and owned by the callback.
engine::Completer<void>& completerOf(gpointer data) {
    // Gives a reference only; each finishing callback wraps its address in a unique_ptr at once,
    // so the completer is freed on each way out.
    return *static_cast<engine::Completer<void>*>(data);
}

// Ends a runJavaScript() call. A script that throws arrives here as a GError and fails the future
// with its message.
void javaScriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<engine::Completer<void>> completer(&completerOf(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // The script's value is not wanted.
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) return completer->completeError(errorOf(error));
    completer->complete();
}

// Ends a scroll() call: the same steps as javaScriptFinished, but each WebKit call has its own
// finish function, and they cannot be exchanged.
void functionFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<engine::Completer<void>> completer(&completerOf(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) return completer->completeError(errorOf(error));
    completer->complete();
}

// Ends clearCache() and clearLocalStorage(). This finish function reports success as a boolean,
// and the error is set only when that is false.
void websiteDataCleared(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<engine::Completer<void>> completer(&completerOf(data));
    GError* error = nullptr;
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                  &error)) {
        return completer->completeError(errorOf(error));
    }
    completer->complete();
}

// A text property of a posted script message; none when absent.
std::optional<std::string> textProperty(JSCValue* object, const char* name) {
    // A missing property comes back as an undefined value rather than null, so the string test is
    // what turns it into none. Numbers and objects give none too, with no conversion.
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* characters = jsc_value_to_string(value);
        text = characters;
        g_free(characters);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
}

// `address` as WebKit writes it (a URL parsed and written back: "http://a"
// becomes "http://a/"), so that it compares with the view's addresses.
std::string normalisedAddress(const std::string& address) {
    // The request serves only as a parser and is never loaded. Should it give no address, the text
    // is kept as it came.
    WebKitURIRequest* request = webkit_uri_request_new(address.c_str());
    std::string normalised = optionalText(webkit_uri_request_get_uri(request)).value_or(address);
    g_object_unref(request);
    return normalised;
}

// The data belongs to the network session, not to the view, so clearing it reaches each view that
// shares the session.
WebKitWebsiteDataManager* websiteDataOf(WebKitWebView* view) {
    return webkit_network_session_get_website_data_manager(
        webkit_web_view_get_network_session(view));
}

}  // namespace

// WebKit's signals, each handed the controller (or, for resources, the
// view).
struct WebViewSignals {
    // Returning TRUE says the decision has been made here; FALSE leaves it to WebKit's default
    // handling. Other decision types, such as those about a response, are left to WebKit.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        auto& controller = *static_cast<WebViewController*>(self);
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto* request = webkit_navigation_action_get_request(action);
        const std::string address = optionalText(webkit_uri_request_get_uri(request)).value_or("");
        // The blank document of a POST request is ours, not a navigation
        // of the page.
        if (controller.postNavigation_->isBlankDocument(address)) return FALSE;
        // An empty callback lets each navigation through.
        const auto& decide = controller.delegate_.onNavigationRequest;
        if (decide && decide(address) == NavigationDecision::prevent) {
            // A load of ours that is refused never starts.
            if (controller.askedAddress_ == address) controller.askedAddress_.reset();
            // Must accompany the TRUE below: WebKit waits for a decision that a handler has
            // claimed.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // A navigation the page or the user started takes the place of a
        // load of ours that has not started (a "javascript:" address never
        // does), and of a POST request that has not been sent.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            if (controller.askedAddress_ != address) controller.askedAddress_.reset();
            controller.postNavigation_->navigationDecided(
                optionalText(webkit_uri_request_get_http_method(request)).value_or("GET"));
        }
        return FALSE;
    }

    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        auto& controller = *static_cast<WebViewController*>(self);
        auto& post = *controller.postNavigation_;
        // The address the view shows at this event, which on a start can still be that of the page
        // before.
        const std::string address = optionalText(webkit_web_view_get_uri(view)).value_or("");
        const auto& delegate = controller.delegate_;
        switch (event) {
            // The asked address serves a single start: exchange empties it, so a later start made
            // by the page falls back to the view's own address.
            case WEBKIT_LOAD_STARTED:
                // A load of ours that takes another's place may start while
                // the view still shows the old address: ours is the one.
                if (const auto started = post.loadStarted(
                        std::exchange(controller.askedAddress_, {}).value_or(address))) {
                    // Kept for the commit, which compares it with the address that WebKit really
                    // shows.
                    controller.startedAddress_ = *started;
                    if (delegate.onPageStarted) delegate.onPageStarted(*started);
                }
                break;
            case WEBKIT_LOAD_COMMITTED:
                // WebKit answers an address it refuses before any byte moves
                // (a port that browsers block) with an empty document of its
                // own and no load-failed: the load that started for one
                // address commits as "about:blank".
                if (!post.loadCommitted(address) && address == "about:blank" &&
                    controller.startedAddress_ != address && delegate.onWebResourceError) {
                    delegate.onWebResourceError("refused to load " + controller.startedAddress_);
                }
                break;
            case WEBKIT_LOAD_FINISHED:
                // loadFinished() is asked first, whether or not there is a callback: it also
                // submits the waiting form and ends the given-up state. Swapping the two
                // conditions would stall a POST while no onPageFinished is set.
                if (!post.loadFinished(address) && delegate.onPageFinished)
                    delegate.onPageFinished(address);
                break;
            case WEBKIT_LOAD_REDIRECTED:
                break;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error,
                               gpointer self) {
        auto& controller = *static_cast<WebViewController*>(self);
        // Here too PostNavigation comes first, since it notes why the blank document failed and
        // later gives that reason to the POST's caller.
        if (!controller.postNavigation_->loadFailed(*error) &&
            controller.delegate_.onWebResourceError) {
            controller.delegate_.onWebResourceError(error->message);
        }
        // WebKit's own error page is shown.
        return FALSE;
    }

    static void progressChanged(GObject* view, GParamSpec*, gpointer self) {
        auto& controller = *static_cast<WebViewController*>(self);
        // The blank document's progress is not the page's, so lastProgress_ stays as it was before
        // the POST.
        if (controller.postNavigation_->loading()) return;
        const double progress = webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(view));
        // The estimate is a fraction, rounded to the nearest percent: 0.666 gives 67.
        const int percent = static_cast<int>(std::lround(std::clamp(progress, 0.0, 1.0) * 100));
        // Small steps can round to the same percent, as 0.501 and 0.504 both give 50, and the
        // delegate hears of that once.
        if (percent == controller.lastProgress_) return;
        controller.lastProgress_ = percent;
        if (controller.delegate_.onProgress) controller.delegate_.onProgress(percent);
    }

    static void addressChanged(GObject* view, GParamSpec*, gpointer self) {
        auto& controller = *static_cast<WebViewController*>(self);
        // Hides the change to "about:blank" while a POST waits for its blank document.
        if (controller.postNavigation_->loading()) return;
        if (controller.delegate_.onUrlChange)
            controller.delegate_.onUrlChange(
                optionalText(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view))));
    }

    static void resourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                                    WebKitURIRequest*, gpointer) {
        // Tied to the view: it goes with the view, and finds the controller
        // (if there still is one) through it.
        g_signal_connect_object(resource, "failed", G_CALLBACK(resourceFailed), view,
                                static_cast<GConnectFlags>(0));
    }

    static void resourceFailed(WebKitWebResource* resource, GError* error, gpointer view) {
        // Null once the destructor has cleared the key: a container may keep the view, and its
        // running loads, longer than the controller lives.
        auto* controller =
            static_cast<WebViewController*>(g_object_get_data(G_OBJECT(view), kControllerKey));
        if (controller == nullptr || controller->postNavigation_->loading()) return;
        // The page's own document is reported by load-failed; a resource
        // cancelled because the page went away did not fail.
        if (resource == webkit_web_view_get_main_resource(WEBKIT_WEB_VIEW(view))) return;
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
        if (controller->delegate_.onWebResourceError)
            controller->delegate_.onWebResourceError(error->message);
    }

    static gboolean scriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self) {
        auto& controller = *static_cast<WebViewController*>(self);
        // FALSE makes WebKit show its own dialog. That is the case for confirm, prompt and the
        // like, and for alerts while no handler is set.
        if (!controller.onAlert_ ||
            webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) {
            return FALSE;
        }
        auto answered = controller.onAlert_(
            JavaScriptAlertDialogRequest{webkit_script_dialog_get_message(dialog),
                                         optionalText(webkit_web_view_get_uri(view)).value_or("")});
        // A handler that is already done needs no reference: WebKit closes the dialog once this
        // function returns with nobody holding it.
        if (answered.isCompleted()) return TRUE;
        // The page waits in alert() until the handler is done.
        webkit_script_dialog_ref(dialog);
        // Undoes the reference taken above, so it must run once. It is given to both outcomes of
        // the future, because a failed handler that left the dialog open would keep the page stuck
        // in alert().
        auto close = [dialog] {
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        };
        answered.then(close, [close](std::exception_ptr) { close(); });
        return TRUE;
    }

    static void consoleMessagePosted(WebKitUserContentManager*, JSCValue* value, gpointer self) {
        auto& controller = *static_cast<WebViewController*>(self);
        // Any frame can post anything to the handler, so the shape is checked before a property is
        // read.
        if (!controller.consoleScript_ || !jsc_value_is_object(value)) return;
        auto secret = textProperty(value, "secret");
        auto method = textProperty(value, "method");
        auto text = textProperty(value, "message");
        // All three have to be strings; a post that lacks one is dropped without a word to the
        // app.
        if (!secret || !method || !text) return;
        auto message = controller.consoleScript_->accept(*secret, *method, std::move(*text));
        // accept() has already refused posts with a wrong secret or an unknown method, so what
        // remains is the page's.
        if (message && controller.onConsoleMessage_) controller.onConsoleMessage_(*message);
    }
};

// Sinks the new widget's floating reference, so the controller owns one of its own and the view
// stays when a container lets it go. The zoom gestures and the POST helper are built on the same
// view, which therefore has to exist before them.
WebViewController::WebViewController()
    : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()))),
      zoom_(std::make_unique<ZoomGestures>(GTK_WIDGET(view_))),
      postNavigation_(std::make_unique<PostNavigation>(view_)) {
    // For the resource handlers, which get the view and not the controller as their data.
    g_object_set_data(G_OBJECT(view_), kControllerKey, this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(WebViewSignals::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(WebViewSignals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(WebViewSignals::loadFailed), this);
    g_signal_connect(view_, "notify::estimated-load-progress",
                     G_CALLBACK(WebViewSignals::progressChanged), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(WebViewSignals::addressChanged), this);
    g_signal_connect(view_, "resource-load-started",
                     G_CALLBACK(WebViewSignals::resourceLoadStarted), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(WebViewSignals::scriptDialog), this);
}

WebViewController::~WebViewController() {
    // The view may live on in its window, so each handler that carries this pointer has to go
    // before the object does. The console handler sits on the content manager, a separate object
    // that needs its own call.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_object_set_data(G_OBJECT(view_), kControllerKey, nullptr);
    // The gestures were made on the view's widget, so they go while our reference still keeps it
    // alive.
    zoom_.reset();
    g_object_unref(view_);
}

GtkWidget* WebViewController::widget() const { return GTK_WIDGET(view_); }

engine::Future<void> WebViewController::setNavigationDelegate(NavigationDelegate delegate) {
    // Replaces all the callbacks at once; those left empty in the new delegate are no longer
    // called.
    delegate_ = std::move(delegate);
    return doneLater();
}

engine::Future<void> WebViewController::setJavaScriptMode(JavaScriptMode mode) {
    // enable-javascript stays on: it would also stop the app's own scripts.
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(view_),
                                                 mode == JavaScriptMode::unrestricted);
    return doneLater();
}

engine::Future<void> WebViewController::setBackgroundColor(const BackgroundColour& colour) {
    // The channels are converted but not scaled, so they must already lie in GdkRGBA's range of 0
    // to 1.
    const GdkRGBA rgba{static_cast<float>(colour.red), static_cast<float>(colour.green),
                       static_cast<float>(colour.blue), static_cast<float>(colour.alpha)};
    webkit_web_view_set_background_color(view_, &rgba);
    return doneLater();
}

engine::Future<void> WebViewController::setOnConsoleMessage(
    std::function<void(const ConsoleMessage&)> handler) {
    // One installation per controller: a second script would wrap the methods that the first has
    // wrapped, and each call would be posted twice.
    if (consoleScript_) return failLater<void>("a console-message handler is already installed");
    auto script = std::make_unique<ConsoleScript>();
    auto* manager = webkit_web_view_get_user_content_manager(view_);
    const std::string signal =
        std::string("script-message-received::") + ConsoleScript::kHandlerName;
    // Connected before the handler is registered, so no post can arrive while nobody listens.
    const auto connection = g_signal_connect(
        manager, signal.c_str(), G_CALLBACK(WebViewSignals::consoleMessagePosted), this);
    if (!webkit_user_content_manager_register_script_message_handler(
            manager, ConsoleScript::kHandlerName, nullptr)) {
        // Takes the connection back and leaves consoleScript_ empty, so a later attempt starts
        // afresh and does not end with two connections.
        g_signal_handler_disconnect(manager, connection);
        return failLater<void>(std::string("the script message handler ") +
                               ConsoleScript::kHandlerName + " is taken");
    }
    // Injected at document start, so it reaches the documents loaded from now on and not the one
    // already shown. It runs in the page's own world, where the console to be wrapped is.
    WebKitUserScript* userScript =
        webkit_user_script_new(script->source().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    // The manager holds its own reference to the script.
    webkit_user_script_unref(userScript);
    // Stored only once all has worked, because its presence is what marks the handler as
    // installed. It must be the same object that wrote the source, or its secret would not match
    // the posts.
    consoleScript_ = std::move(script);
    onConsoleMessage_ = std::move(handler);
    return doneLater();
}

engine::Future<void> WebViewController::setOnJavaScriptAlertDialog(
    std::function<engine::Future<void>(const JavaScriptAlertDialogRequest&)> handler) {
    // An empty handler gives alerts back to WebKit's own dialog.
    onAlert_ = std::move(handler);
    return doneLater();
}

engine::Future<void> WebViewController::loadFile(const std::string& path) {
    GError* error = nullptr;
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {
        std::string text = error->message;
        g_error_free(error);
        return failLater<void>(text);
    }
    postNavigation_->giveWay();
    // Set before the load is asked for, so that the policy decision and the start that follow can
    // be matched to it.
    askedAddress_ = normalisedAddress(uri);
    webkit_web_view_load_uri(view_, uri);
    g_free(uri);
    return doneLater();
}

engine::Future<void> WebViewController::loadRequest(const LoadRequestParams& params) {
    // This future settles when the form has been submitted or could not be; for a GET it says only
    // that the load was asked for. Neither waits for the page.
    if (params.method == LoadRequestMethod::post) return postNavigation_->start(params.address);
    postNavigation_->giveWay();
    WebKitURIRequest* request = webkit_uri_request_new(params.address.c_str());
    // Read back from the request, so it is already in WebKit's spelling and equals what
    // decidePolicy sees.
    askedAddress_ = optionalText(webkit_uri_request_get_uri(request)).value_or(params.address);
    webkit_web_view_load_request(view_, request);
    g_object_unref(request);
    return doneLater();
}

engine::Future<void> WebViewController::loadHtmlString(const std::string& html,
                                                       const std::optional<std::string>& baseUrl) {
    postNavigation_->giveWay();
    // Without a base address the document loads as "about:blank", so that is the address to
    // expect.
    askedAddress_ = normalisedAddress(baseUrl.value_or("about:blank"));
    webkit_web_view_load_html(view_, html.c_str(), baseUrl ? baseUrl->c_str() : nullptr);
    return doneLater();
}

engine::Future<void> WebViewController::reload() {
    postNavigation_->giveWay();
    // No new address is named here, so an older one must not be left to label this start; the
    // view's own address is reported instead.
    askedAddress_.reset();
    webkit_web_view_reload(view_);
    return doneLater();
}

engine::Future<bool> WebViewController::canGoBack() {
    // WebKit's gboolean is an int, and the comparison makes a real bool of it.
    return answerLater<bool>(webkit_web_view_can_go_back(view_) != FALSE);
}

engine::Future<bool> WebViewController::canGoForward() {
    return answerLater<bool>(webkit_web_view_can_go_forward(view_) != FALSE);
}

engine::Future<void> WebViewController::goBack() {
    postNavigation_->giveWay();
    // The target comes from the history and is not looked up, so the start is reported with the
    // address the view shows.
    askedAddress_.reset();
    webkit_web_view_go_back(view_);
    return doneLater();
}

engine::Future<void> WebViewController::goForward() {
    postNavigation_->giveWay();
    askedAddress_.reset();
    // As in goBack(), cleared so that an earlier load that never started cannot lend its address
    // to this one.
    webkit_web_view_go_forward(view_);
    return doneLater();
}

engine::Future<void> WebViewController::enableZoom(bool enabled) {
    zoom_->setEnabled(enabled);
    return doneLater();
}

engine::Future<void> WebViewController::clearCache() {
    auto* completer = new engine::Completer<void>();
    // Taken before the pointer is handed over, since the callback deletes the completer.
    auto future = completer->future();
    // The time span of 0 means data of any age. Only the two caches are named, so cookies and
    // stored data stay.
    webkit_website_data_manager_clear(
        websiteDataOf(view_),
        static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                            WEBKIT_WEBSITE_DATA_DISK_CACHE),
        0, nullptr, websiteDataCleared, completer);
    return future;
}

engine::Future<void> WebViewController::clearLocalStorage() {
    auto* completer = new engine::Completer<void>();
    auto future = completer->future();
    // Limited to local storage; the caches and cookies are left alone.
    webkit_website_data_manager_clear(websiteDataOf(view_), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, 0,
                                      nullptr, websiteDataCleared, completer);
    return future;
}

engine::Future<std::optional<std::string>> WebViewController::currentUrl() {
    // Gives none while the view has no address, for instance before its first load.
    return answerLater(optionalText(webkit_web_view_get_uri(view_)));
}

engine::Future<std::optional<std::string>> WebViewController::getTitle() {
    return answerLater(optionalText(webkit_web_view_get_title(view_)));
}

engine::Future<std::optional<std::string>> WebViewController::getUserAgent() {
    return answerLater(
        optionalText(webkit_settings_get_user_agent(webkit_web_view_get_settings(view_))));
}

engine::Future<void> WebViewController::runJavaScript(const std::string& script) {
    auto* completer = new engine::Completer<void>();
    auto future = completer->future();
    // Runs in the page's own world, as the null world name says, so the script can use the page's
    // globals; scroll() deliberately does not. The length of -1 means the text ends at its null
    // character.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        javaScriptFinished, completer);
    return future;
}

// Goes to an absolute position: x 0 and y 300 puts the page 300 pixels below its top wherever it
// was.
engine::Future<void> WebViewController::scrollTo(long long x, long long y) {
    return scroll("window.scrollTo(x, y);", x, y);
}

// Moves relative to the current position: y 300 on a page already at 200 leads to 500, as far as
// the page is long enough.
engine::Future<void> WebViewController::scrollBy(long long x, long long y) {
    return scroll("window.scrollBy(x, y);", x, y);
}

// The body stays a fixed text and the numbers arrive as the named arguments x and y, so the names
// in the dictionary have to match those in the body. The call takes over the floating variant that
// the builder ends with, and functionFinished frees the completer.
engine::Future<void> WebViewController::scroll(const char* body, long long x, long long y) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "x", g_variant_new_int64(x));
    g_variant_builder_add(&arguments, "{sv}", "y", g_variant_new_int64(y));
    auto* completer = new engine::Completer<void>();
    auto future = completer->future();
    webkit_web_view_call_async_javascript_function(
        view_, body, -1, g_variant_builder_end(&arguments), kAppScriptWorld, nullptr, nullptr,
        functionFinished, completer);
    return future;
}

}  // namespace corvane::webview
