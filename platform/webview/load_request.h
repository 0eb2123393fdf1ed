#pragma once

#include <string>

namespace corvane::webview {

enum class LoadRequestMethod { get, post };

// A top-level navigation the app asks for. A "post" request carries an
// empty form body (application/x-www-form-urlencoded).
struct LoadRequestParams {
    std::string address;
    LoadRequestMethod method = LoadRequestMethod::get;
};

}  // namespace corvane::webview
