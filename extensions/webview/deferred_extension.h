#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/client/extension.h"

namespace corvane::extensions::webview {

// The web view extension as the App library carries it: WebKitGTK is a very
// large library, so the extension itself (with the web view component) is a
// library of its own, loaded when the first control of type "WebView"
// appears. An app whose pages have no web view never maps WebKit. Controls of
// every other type are left to the next extension without loading anything.
class DeferredExtension final : public client::Extension {
  public:
    // `library` is the extension's library (libApp_webview.so beside the App
    // library in a packaged app).
    explicit DeferredExtension(std::filesystem::path library);

    Gtk::Widget* createWidget(const std::string& key,
                              std::shared_ptr<client::ControlDescription> control) override;

    const std::filesystem::path& library() const { return library_; }
    // Whether the extension's library has been loaded.
    bool loaded() const { return extension_ != nullptr; }

  private:
    // Loads the library once; on failure remembers why and says so again at
    // every later web view instead of trying anew.
    void load();

    // Where the extension's library is.
    std::filesystem::path library_;
    // The loaded extension; null until the first web view (or for good once
    // loading failed).
    std::unique_ptr<client::Extension> extension_;
    // Why loading failed, when it did.
    std::optional<std::string> failure_;
};

// The entry the extension's library exports under
// kDeferredExtensionEntrySymbol: a new extension, owned by the caller.
using DeferredExtensionEntry = client::Extension*();
inline constexpr const char* kDeferredExtensionEntrySymbol = "corvane_webview_extension_create";

}  // namespace corvane::extensions::webview
