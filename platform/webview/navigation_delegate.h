#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvane::webview {

// What to do with a navigation the page or the app asked for.
enum class NavigationDecision { navigate, prevent };

// The callbacks a controller reports its navigations to; each may be empty.
// All run on the UI thread.
struct NavigationDelegate {
    // Asked before every navigation, of the top frame and of sub-frames,
    // with the address it goes to.
    std::function<NavigationDecision(const std::string& address)> onNavigationRequest;
    // A page started loading, with its address.
    std::function<void(const std::string& address)> onPageStarted;
    // A page finished loading (successfully or not), with its address.
    std::function<void(const std::string& address)> onPageFinished;
    // The load progress, 0 to 100, each time it changes.
    std::function<void(int percent)> onProgress;
    // A page or one of its resources failed to load: the error's text.
    std::function<void(const std::string& description)> onWebResourceError;
    // The view's address changed; none when it has none.
    std::function<void(const std::optional<std::string>& address)> onUrlChange;
};

}  // namespace corvane::webview
