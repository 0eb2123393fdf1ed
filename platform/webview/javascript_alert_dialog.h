#pragma once

#include <string>

namespace corvane::webview {

// The page called alert(message) while showing `url`.
struct JavaScriptAlertDialogRequest {
    std::string message;
    std::string url;
};

}  // namespace corvane::webview
