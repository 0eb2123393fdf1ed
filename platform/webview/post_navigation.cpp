/*
 * Sends a POST by way of a blank document and a form, and sorts the view's load events into those
 * of the blank document and those of the page. start() moves the state from idle to waiting, the
 * blank document's end submits the form, and the start of the form's load brings the state back to
 * idle. Another load in between moves a waiting POST to the given-up state, which lasts until the
 * leftover events have passed. The answers depend on each load event being passed in, in order.
 */
#include "post_navigation.h"

#include <webkit/webkit.h>

#include <memory>
#include <stdexcept>

#include "script_world.h"

namespace corvane::webview {
namespace {

constexpr const char* kBlankDocument =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>";
constexpr const char* kBlankAddress = "about:blank";

// Runs in our own script world; `address` comes in as an argument, never as
// script text.
constexpr const char* kSubmitForm =
    "const form = document.createElement('form');"
    "form.method = 'post';"
    "form.action = address;"
    "document.body.appendChild(form);"
    "form.submit();";

}  // namespace

engine::Future<void> PostNavigation::start(const std::string& address) {
    // Comes first, since it fails the future of an earlier POST that still waits; emplacing the
    // new completer before that would lose the earlier caller's answer.
    giveWay();
    state_ = State::waitingForBlankDocument;
    address_ = address;
    blankDocumentFailure_.reset();
    completer_.emplace();
    auto future = completer_->future();
    webkit_web_view_load_html(view_, kBlankDocument, kBlankAddress);
    return future;
}

void PostNavigation::giveWay() {
    if (state_ == State::waitingForBlankDocument) {
        // Only a waiting POST still has its completer here. After submission the completer belongs
        // to the script call, so the other branch just forgets the form.
        fail("another request was loaded before this POST request was sent");
        state_ = State::givenUp;
    } else if (state_ == State::submitted) {
        state_ = State::idle;
    }
}

bool PostNavigation::isBlankDocument(const std::string& address) const {
    return (state_ == State::waitingForBlankDocument || state_ == State::givenUp) &&
           address == kBlankAddress;
}

void PostNavigation::navigationDecided(const std::string& method) {
    // While the form is on its way, the only POST navigation is the form's.
    if (state_ == State::waitingForBlankDocument ||
        (state_ == State::submitted && method != "POST"))
        giveWay();
}

std::optional<std::string> PostNavigation::loadStarted(const std::string& address) {
    switch (state_) {
        case State::waitingForBlankDocument:
            return std::nullopt;
        case State::submitted:
            state_ = State::idle;
            // The view may still show "about:blank" here, so the address kept since start() is
            // reported instead.
            return address_;
        case State::givenUp:
            // The blank document can still start after it was given up; the state stays until
            // another address starts.
            if (address == kBlankAddress) return std::nullopt;
            state_ = State::idle;
            return address;
        case State::idle:
            break;
    }
    return address;
}

bool PostNavigation::loadCommitted(const std::string& address) {
    return state_ == State::waitingForBlankDocument ||
           (state_ == State::givenUp && address == kBlankAddress);
}

bool PostNavigation::loadFailed(const GError& error) {
    if (state_ == State::waitingForBlankDocument) {
        blankDocumentFailure_ = error.message;
        return true;
    }
    return state_ == State::givenUp;
}

bool PostNavigation::loadFinished(const std::string& address) {
    switch (state_) {
        case State::waitingForBlankDocument:
            // An end at another address is not the blank document's, so the form has to wait; it
            // is still kept from the page's events.
            if (address != kBlankAddress) return true;
            // A failed load also ends with a finish event, so the failure noted by loadFailed() is
            // turned into the caller's error here.
            if (blankDocumentFailure_) {
                fail("the POST request could not be sent: " + *blankDocumentFailure_);
                state_ = State::idle;
            } else {
                submitForm();
            }
            return true;
        case State::givenUp:
            // WebKit ends a given-up document that had started with the view
            // already showing the new load's address, before that load
            // starts.
            state_ = State::idle;
            return true;
        case State::submitted:
        case State::idle:
            break;
    }
    return false;
}

void PostNavigation::fail(const std::string& reason) {
    // Needs a completer, which is there only while waiting. It is moved out first, so the member
    // is already empty when the caller's error handler runs.
    auto completer = std::move(*completer_);
    completer_.reset();
    completer.completeError(std::make_exception_ptr(std::runtime_error(reason)));
}

void PostNavigation::submitForm() {
    // Set before the script runs: the form's navigation must find this state, or
    // navigationDecided() would take it for a competing load.
    state_ = State::submitted;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "address", g_variant_new_string(address_.c_str()));
    // The script call may end after this object is gone, so the completer moves to the heap and
    // the callback, which uses nothing else of ours, frees it.
    auto* completer = new engine::Completer<void>(std::move(*completer_));
    completer_.reset();
    webkit_web_view_call_async_javascript_function(
        view_, kSubmitForm, -1, g_variant_builder_end(&arguments), kAppScriptWorld, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<engine::Completer<void>> submitted(
                static_cast<engine::Completer<void>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value != nullptr) g_object_unref(value);
            if (error != nullptr) {
                std::string text = error->message;
                g_error_free(error);
                submitted->completeError(std::make_exception_ptr(
                    std::runtime_error("the POST request could not be sent: " + text)));
                return;
            }
            submitted->complete();
        },
        completer);
}

}  // namespace corvane::webview
