#pragma once

namespace corvane::webview {

// Whether the page's own scripts run. "disabled" keeps the app's scripts
// (run_javascript, scrolling, console reporting) working: it removes the
// scripts a document carries from the documents loaded afterwards.
enum class JavaScriptMode { disabled, unrestricted };

}  // namespace corvane::webview
