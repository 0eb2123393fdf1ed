#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console_message.h"

namespace corvane::webview {

// How a page's console reaches the app. WebKitGTK gives the UI process no
// console signal, so a script injected at the start of every top-frame
// document wraps console.debug/error/info/log/warn and posts each call to a
// script message handler. The handler is visible to every frame of the
// page, so each post carries a secret of this view, written into the
// script and kept in its closure: a sub-frame (another origin, an ad) can
// post to the handler but cannot know the secret, so it cannot pass its
// messages off as the page's. Sub-frames' own console calls are not
// reported. UI thread only.
class ConsoleScript {
  public:
    // The name of the script message handler the script posts to.
    static constexpr const char* kHandlerName = "corvaneConsole";

    // Draws a fresh secret from the kernel's random source.
    ConsoleScript();

    // The JavaScript source to inject at document start in the top frame.
    std::string source() const;

    // The message of one post: none unless `secret` is this view's and
    // `method` a console method the script wraps.
    std::optional<ConsoleMessage> accept(std::string_view secret, std::string_view method,
                                         std::string text) const;

  private:
    // 32 hexadecimal digits, unique to this view.
    std::string secret_;
};

}  // namespace corvane::webview
