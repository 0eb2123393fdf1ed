#pragma once

namespace corvane::webview {

// The script world the app's own scripts (scrolling, POST submission) run
// in: it shares the page's document but not its globals, so a page cannot
// intercept them by replacing window.scrollTo or HTMLFormElement.submit.
inline constexpr const char* kAppScriptWorld = "corvane";

}  // namespace corvane::webview
