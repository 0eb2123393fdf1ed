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
    if (pending_) {
        pending_->completer.completeError(std::make_exception_ptr(
            std::runtime_error("another request was loaded before this POST request was sent")));
        pending_.reset();
    }
    pending_.emplace(Pending{address, {}, std::nullopt});
    auto future = pending_->completer.future();
    webkit_web_view_load_html(view_, kBlankDocument, kBlankAddress);
    return future;
}

void PostNavigation::loadFailed(const GError& error) {
    if (pending_) pending_->failure = error.message;
}

void PostNavigation::loadFinished() {
    if (!pending_) return;
    auto pending = std::move(*pending_);
    pending_.reset();
    if (pending.failure) {
        pending.completer.completeError(std::make_exception_ptr(
            std::runtime_error("the POST request could not be sent: " + *pending.failure)));
        return;
    }
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "address",
                          g_variant_new_string(pending.address.c_str()));
    submitted_ = pending.address;
    auto* completer = new engine::Completer<void>(std::move(pending.completer));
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
