/*
 * Reads the loosely typed JSON arguments of web view method calls and turns them into texts, whole
 * numbers and enum values. The public readers go through one lookup that treats a missing, null or
 * non-object source alike, so absence looks the same to each of them. Only requiredTextArgument
 * throws for an absent or mistyped argument; the others return an empty optional or a default.
 */
#include "method_arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace corvane::extensions::webview {
namespace {

std::string lowered(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a signed char above 127 would give.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char character) {
        return static_cast<char>(std::tolower(character));
    });
    return text;
}

// The result points into `arguments`, so it is valid only while that object lives unchanged.
const nlohmann::json* argument(const nlohmann::json& arguments, std::string_view name) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(std::string(name));
    if (found == arguments.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<long long> parsedInteger(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    // Parsing must consume the whole text: "12px" stops at "p", so `end` falls short and the
    // result is none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

corvane::webview::LoadRequestMethod parseLoadRequestMethod(const std::optional<std::string>& text) {
    if (text && lowered(*text) == "post") return corvane::webview::LoadRequestMethod::post;
    return corvane::webview::LoadRequestMethod::get;
}

std::optional<corvane::webview::JavaScriptMode> parseJavaScriptMode(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string mode = lowered(*text);
    if (mode == "disabled") return corvane::webview::JavaScriptMode::disabled;
    if (mode == "unrestricted") return corvane::webview::JavaScriptMode::unrestricted;
    return std::nullopt;
}

std::optional<std::string> textArgument(const nlohmann::json& arguments, std::string_view name) {
    const auto* value = argument(arguments, name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string requiredTextArgument(std::string_view method, const nlohmann::json& arguments,
                                 std::string_view name) {
    auto text = textArgument(arguments, name);
    if (!text)
        throw std::invalid_argument("WebView." + std::string(method) +
                                    " needs the text argument \"" + std::string(name) + "\"");
    return *text;
}

std::optional<long long> wholeNumberArgument(const nlohmann::json& arguments,
                                             std::string_view name) {
    const auto* value = argument(arguments, name);
    if (value == nullptr) return std::nullopt;
    if (value->is_number_integer()) {
        // An unsigned value above the long long maximum would change its value in the conversion
        // below, so it counts as not fitting.
        if (value->is_number_unsigned() &&
            value->get<unsigned long long>() >
                static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return value->get<long long>();
    }
    if (value->is_number_float()) {
        // Truncating before the range check turns 12.9 into 12 and -2.9 into -2; infinities and
        // NaN fail the isfinite test.
        const double truncated = std::trunc(value->get<double>());
        // 2^63 is the first double past the range of long long.
        if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 ||
            truncated >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<long long>(truncated);
    }
    if (value->is_string()) return parsedInteger(value->get<std::string>());
    return std::nullopt;
}

}  // namespace corvane::extensions::webview
