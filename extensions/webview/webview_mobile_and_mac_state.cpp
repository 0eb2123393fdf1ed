/*
 * Drives one web view on behalf of its control's description: page events go out as control
 * events, and incoming method calls become operations on the controller. Creation registers the
 * method listener, makes the controller and sets its navigation delegate before the start page is
 * loaded. Each build returns the same view widget, reapplies the background colour and installs
 * the console and alert handlers once the description asks for them. Results and exceptions of
 * method calls both travel back as futures of JSON. Callbacks left with the controller hold weak
 * pointers, whereas the method listener holds a bare one and must be removed by dispose.
 */
#include "webview_mobile_and_mac_state.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "local_file_path.h"
#include "method_arguments.h"
#include "navigation_prevention.h"
#include "platform/engine/debug_print.h"
#include "platform/webview/web_view_widget.h"

namespace corvane::extensions::webview {
namespace {

using corvane::webview::ConsoleMessageLevel;
using corvane::webview::WebViewController;
using nlohmann::json;

// The start page of a control without "url".
constexpr const char* kDefaultStartPage = "about:blank";

// These names are the "severity_level" values of the console_message event, so changing one
// changes what event handlers receive. The warning level is spelled "warning" here, although the
// console method is "warn".
const char* severityLevelName(ConsoleMessageLevel level) {
    switch (level) {
        case ConsoleMessageLevel::debug:
            return "debug";
        case ConsoleMessageLevel::error:
            return "error";
        case ConsoleMessageLevel::info:
            return "info";
        case ConsoleMessageLevel::log:
            return "log";
        case ConsoleMessageLevel::warning:
            return "warning";
    }
    // Reached only by a value that matches none of the cases; without it the function could end
    // without returning.
    return "log";
}

// Gives an error the same route as a failed operation, so the caller of a method handles a single
// kind of failure.
engine::Future<json> failed(std::exception_ptr error) {
    engine::Completer<json> completer;
    completer.completeError(std::move(error));
    return completer.future();
}

// An already completed future holding JSON null, used where a call has nothing to do because an
// argument is absent or unusable.
engine::Future<json> none() {
    engine::Completer<json> completer;
    completer.complete(nullptr);
    return completer.future();
}

// The method's answer once the component's operation has completed: none
// for an operation without a value, the value itself otherwise.
engine::Future<json> answer(engine::Future<void> operation) {
    engine::Completer<json> completer;
    operation.then([completer]() mutable { completer.complete(nullptr); },
                   [completer](std::exception_ptr error) mutable {
                       completer.completeError(std::move(error));
                   });
    return completer.future();
}

// Chosen for operations with a value; the overload above takes void ones, whose callback has no
// parameter. The callbacks hold copies of the completer, so this relies on a copy settling the
// same future that is returned here.
template <typename T>
engine::Future<json> answer(engine::Future<T> operation) {
    engine::Completer<json> completer;
    operation.then(
        [completer](const T& value) mutable {
            // An optional text needs its own branch so that an absent one becomes JSON null. Other
            // values convert directly, for example a bool from canGoBack to JSON true.
            if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                completer.complete(value ? json(*value) : json(nullptr));
            } else {
                completer.complete(json(value));
            }
        },
        [completer](std::exception_ptr error) mutable {
            completer.completeError(std::move(error));
        });
    return completer.future();
}

// "go_back" and "go_forward": only when the history allows it.
engine::Future<json> stepThroughHistory(const std::shared_ptr<WebViewController>& controller,
                                        engine::Future<bool> (WebViewController::*allowed)(),
                                        engine::Future<void> (WebViewController::*step)()) {
    engine::Completer<json> completer;
    ((*controller).*allowed)().then(
        [controller, step, completer](bool can) mutable {
            // A step the history does not allow is no error: it completes with null and the step
            // is never called. The callback holds the controller by shared pointer, which keeps it
            // alive until this answer arrives.
            if (!can) return completer.complete(nullptr);
            answer(((*controller).*step)())
                .then([completer](const json&) mutable { completer.complete(nullptr); },
                      [completer](std::exception_ptr error) mutable {
                          completer.completeError(std::move(error));
                      });
        },
        [completer](std::exception_ptr error) mutable {
            completer.completeError(std::move(error));
        });
    return completer.future();
}

// Shared by scroll_to and scroll_by, which differ only in the controller method passed as `move`.
// For example, x 12.9 and y "300" become move(12, 300).
engine::Future<json> scroll(const std::shared_ptr<WebViewController>& controller,
                            engine::Future<void> (WebViewController::*move)(long long, long long),
                            const json& arguments) {
    const auto x = wholeNumberArgument(arguments, "x");
    const auto y = wholeNumberArgument(arguments, "y");
    // Both coordinates are required, so a call with only "y" scrolls nothing and still succeeds.
    // The test is for presence, not value: 0 is a valid coordinate.
    if (!x || !y) return none();
    return answer(((*controller).*move)(*x, *y));
}

}  // namespace

// Creation takes two steps because initialise calls weak_from_this, which gives an empty pointer
// until a shared_ptr owns the object. Calling initialise from the constructor would leave the
// callbacks with nothing to lock.
std::shared_ptr<WebviewMobileAndMacState> WebviewMobileAndMacState::create(
    std::shared_ptr<client::ControlDescription> control) {
    std::shared_ptr<WebviewMobileAndMacState> state(
        new WebviewMobileAndMacState(std::move(control)));
    state->initialise();
    return state;
}

WebviewMobileAndMacState::WebviewMobileAndMacState(
    std::shared_ptr<client::ControlDescription> control)
    : control_(std::move(control)) {}

void WebviewMobileAndMacState::initialise() {
    // The listener goes at disposal, before the state does.
    methodListener_ =
        control_->addInvokeMethodListener([this](const std::string& name, const json& arguments) {
            return invokeMethod(name, arguments);
        });
    controller_ = std::make_shared<WebViewController>();
    // The controller may outlive the state (the view holds it too); its
    // callbacks reach the state only while it exists.
    std::weak_ptr<WebviewMobileAndMacState> weak = weak_from_this();
    // Each delegate callback below takes its own copy of this helper. It holds only a weak
    // pointer, since a shared one would form a cycle from state to controller to delegate and
    // back, and the state would never be freed.
    auto send = [weak](const std::string& name, json data) {
        if (auto state = weak.lock()) state->control_->triggerEvent(name, data);
    };
    corvane::webview::NavigationDelegate delegate;
    // The rule is consulted at each request, so a changed "prevent_links" applies from the next
    // navigation without a rebuild. Once the state is gone there is no list to ask, and the
    // navigation goes ahead.
    delegate.onNavigationRequest = [weak](const std::string& address) {
        auto state = weak.lock();
        return state && state->shouldPreventNavigation(address)
                   ? corvane::webview::NavigationDecision::prevent
                   : corvane::webview::NavigationDecision::navigate;
    };
    delegate.onPageStarted = [send](const std::string& address) { send("page_started", address); };
    delegate.onPageFinished = [send](const std::string& address) { send("page_ended", address); };
    delegate.onProgress = [send](int percent) { send("progress", percent); };
    delegate.onWebResourceError = [send](const std::string& description) {
        send("web_resource_error", description);
    };
    // The event is sent even without an address, with null as its data.
    delegate.onUrlChange = [send](const std::optional<std::string>& address) {
        send("url_change", address ? json(*address) : json(nullptr));
    };
    // The delegate is set before anything is loaded, so the start page already passes through the
    // navigation rule and reports its events.
    controller_->setNavigationDelegate(std::move(delegate));
    // The start page is loaded only after the JavaScript mode has been set, so that it runs under
    // that mode. The answer may come after the state has gone, hence the weak pointer.
    controller_->setJavaScriptMode(corvane::webview::JavaScriptMode::unrestricted).then([weak] {
        auto state = weak.lock();
        if (!state) return;
        // A start address that cannot be parsed or loaded is not the
        // program's business: with no error listener the engine prints it
        // on the debug output and nothing goes to Python.
        state
            ->load(state->control_->text("url", kDefaultStartPage),
                   parseLoadRequestMethod(textArgument(state->control_->props(), "method")))
            .then([] {});
    });
    setOptionalEventHandlers();
}

// Runs for the first display and again on each change of the description, so every step must bear
// repeating.
Gtk::Widget* WebviewMobileAndMacState::build() {
    engine::debugPrint("WebViewControl build: " + std::to_string(control_->id()));
    setOptionalEventHandlers();
    // Without a "bgcolor" the controller's background is left as it is.
    if (const auto colour = control_->colour("bgcolor")) {
        controller_->setBackgroundColor({colour->red, colour->green, colour->blue, colour->alpha});
    }
    // The view is made once and kept, so a rebuild does not lose the loaded page. Being managed,
    // it is left to its parent to delete, and view_ is only a plain pointer to it.
    if (view_ == nullptr) view_ = Gtk::make_managed<corvane::webview::WebViewWidget>(controller_);
    return view_;
}

// Only the method listener needs removing, because it captures a bare `this`. The controller's
// callbacks lock weak pointers and fall silent by themselves.
void WebviewMobileAndMacState::dispose() {
    engine::debugPrint("WebViewControl dispose: " + std::to_string(control_->id()));
    control_->removeInvokeMethodListener(methodListener_);
}

// The flag is set as the handler is asked for, not when the answer comes a
// loop turn later: the first build follows creation in the same turn and
// must not install the handler a second time. A failure clears the flag
// again, so the next build tries once more.
template <typename Install>
void WebviewMobileAndMacState::installHandlerOnce(bool WebviewMobileAndMacState::*installed,
                                                  const char* event, Install install) {
    // Nothing here takes a handler out again: once installed, it stays even if the description
    // later drops the event.
    if (this->*installed || !control_->hasEventHandler(event)) return;
    this->*installed = true;
    std::weak_ptr<WebviewMobileAndMacState> weak = weak_from_this();
    // The error callback keeps the pointer `event` rather than a copy of the text, so callers must
    // pass something that outlives the operation, as the string literals below do.
    install(weak).then([] {},
                       [weak, installed, event](std::exception_ptr error) {
                           if (auto state = weak.lock()) (*state).*installed = false;
                           engine::debugPrint(std::string("WebView.on_") + event +
                                              " is not available on this platform: " +
                                              engine::describeError(error));
                       });
}

// Called at creation and on every build, because a handler for either event may be added to the
// description later. Each event has its own flag, so a failure of one does not hold back the
// other.
void WebviewMobileAndMacState::setOptionalEventHandlers() {
    using Weak = std::weak_ptr<WebviewMobileAndMacState>;
    // The outer lambda may capture `this` because installHandlerOnce runs it at once. The inner
    // one is kept by the controller and may run much later, so it locks the weak pointer instead.
    installHandlerOnce(&WebviewMobileAndMacState::consoleHandlerSet_, "console_message",
                       [this](Weak weak) {
                           return controller_->setOnConsoleMessage(
                               [weak](const corvane::webview::ConsoleMessage& message) {
                                   if (auto state = weak.lock()) {
                                       state->control_->triggerEvent(
                                           "console_message",
                                           {{"message", message.message},
                                            {"severity_level", severityLevelName(message.level)}});
                                   }
                               });
                       });
    installHandlerOnce(
        &WebviewMobileAndMacState::alertHandlerSet_, "javascript_alert_dialog", [this](Weak weak) {
            return controller_->setOnJavaScriptAlertDialog(
                [weak](const corvane::webview::JavaScriptAlertDialogRequest& request) {
                    if (auto state = weak.lock()) {
                        state->control_->triggerEvent(
                            "javascript_alert_dialog",
                            {{"message", request.message}, {"url", request.url}});
                    }
                    // Answered at once: no dialog, the page carries on.
                    return engine::Future<void>::completed();
                });
        });
}

// Shared by the start page and load_request. A file address that names a local path is loaded as a
// file, and `method` then plays no part; other addresses go out as a request with that method.
engine::Future<void> WebviewMobileAndMacState::load(const std::string& address,
                                                    corvane::webview::LoadRequestMethod method) {
    ParsedAddress parsed;
    try {
        parsed = parseAddress(address);
    } catch (...) {
        // A parse failure is returned as a failed future instead of thrown, so callers that chain
        // on the result see it in the same place as a loading failure.
        engine::Completer<void> completer;
        completer.completeError(std::current_exception());
        return completer.future();
    }
    if (parsed.scheme == "file") {
        try {
            return controller_->loadFile(localFilePath(parsed));
        } catch (const UnsupportedOperation& error) {
            engine::debugPrint("WebView: " + address +
                               " is not a valid local file path: " + error.what());
        }
    }
    return controller_->loadRequest({address, method});
}

bool WebviewMobileAndMacState::shouldPreventNavigation(const std::string& address) const {
    // The qualified name selects the free function; unqualified, the call would find this member,
    // which takes a single argument.
    return webview::shouldPreventNavigation(control_->property("prevent_links"), address);
}

// Finds the handler by name and runs it on this state. The table is static and shared by all
// instances, so handlers take the state as a parameter; one that captured `this` would act on
// whichever instance made the first call.
engine::Future<json> WebviewMobileAndMacState::invokeMethod(const std::string& name,
                                                            const json& arguments) {
    engine::debugPrint("WebView." + name + "(" + arguments.dump() + ")");
    using Method = std::function<engine::Future<json>(WebviewMobileAndMacState&, const json&)>;
    // The methods Python can call; every one answers none unless it has a
    // result.
    static const std::map<std::string, Method, std::less<>> kMethods = {
        {"reload", [](auto& state, const json&) { return answer(state.controller_->reload()); }},
        {"can_go_back",
         [](auto& state, const json&) { return answer(state.controller_->canGoBack()); }},
        {"can_go_forward",
         [](auto& state, const json&) { return answer(state.controller_->canGoForward()); }},
        {"go_back",
         [](auto& state, const json&) {
             // The question and the step must be a matching pair, since the step is taken only on
             // the answer to this question.
             return stepThroughHistory(state.controller_, &WebViewController::canGoBack,
                                       &WebViewController::goBack);
         }},
        {"go_forward",
         [](auto& state, const json&) {
             return stepThroughHistory(state.controller_, &WebViewController::canGoForward,
                                       &WebViewController::goForward);
         }},
        {"enable_zoom",
         [](auto& state, const json&) { return answer(state.controller_->enableZoom(true)); }},
        {"disable_zoom",
         [](auto& state, const json&) { return answer(state.controller_->enableZoom(false)); }},
        {"clear_cache",
         [](auto& state, const json&) { return answer(state.controller_->clearCache()); }},
        {"clear_local_storage",
         [](auto& state, const json&) { return answer(state.controller_->clearLocalStorage()); }},
        {"get_current_url",
         [](auto& state, const json&) { return answer(state.controller_->currentUrl()); }},
        {"get_title",
         [](auto& state, const json&) { return answer(state.controller_->getTitle()); }},
        {"get_user_agent",
         [](auto& state, const json&) { return answer(state.controller_->getUserAgent()); }},
        {"load_file",
         [](auto& state, const json& args) {
             // A missing or non-text "path" throws here, and the catch at the end of this method
             // turns that into a failed answer.
             return answer(
                 state.controller_->loadFile(requiredTextArgument("load_file", args, "path")));
         }},
        {"load_html",
         [](auto& state, const json& args) {
             return answer(state.controller_->loadHtmlString(
                 requiredTextArgument("load_html", args, "value"), textArgument(args, "base_url")));
         }},
        {"load_request",
         [](auto& state, const json& args) {
             const auto address = textArgument(args, "url");
             // Unlike load_file, a call without a usable address is ignored and answers null
             // rather than failing.
             if (!address) return none();
             return answer(
                 state.load(*address, parseLoadRequestMethod(textArgument(args, "method"))));
         }},
        {"run_javascript",
         [](auto& state, const json& args) {
             const auto script = textArgument(args, "value");
             if (!script) return none();
             return answer(state.controller_->runJavaScript(*script));
         }},
        {"scroll_to",
         [](auto& state, const json& args) {
             return scroll(state.controller_, &WebViewController::scrollTo, args);
         }},
        {"scroll_by",
         [](auto& state, const json& args) {
             return scroll(state.controller_, &WebViewController::scrollBy, args);
         }},
        {"set_javascript_mode",
         [](auto& state, const json& args) {
             const auto mode = parseJavaScriptMode(textArgument(args, "mode"));
             // An unknown mode leaves the current one in force and answers null.
             if (!mode) return none();
             return answer(state.controller_->setJavaScriptMode(*mode));
         }},
    };
    const auto method = kMethods.find(name);
    // An unknown name is reported as an error instead of being ignored, so a misspelled call does
    // not look like one that succeeded.
    if (method == kMethods.end())
        return failed(
            std::make_exception_ptr(std::runtime_error("Unknown WebView method: " + name)));
    try {
        // Handlers can throw before they have a future to return, as requiredTextArgument does, so
        // the call itself has to stand inside the try block.
        return method->second(*this, arguments);
    } catch (...) {
        return failed(std::current_exception());
    }
}

}  // namespace corvane::extensions::webview
