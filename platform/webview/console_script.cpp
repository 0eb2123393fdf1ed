/*
 * Builds the script that reports a page's console calls and checks the posts that come back. The
 * constructor draws a random secret, source() writes it into the script's template together with
 * the handler's name, and accept() lets a post through only when it brings the same secret and a
 * known method name. The secret is thus the one piece of state that ties an injected script to its
 * object: a script made by one ConsoleScript is not accepted by another.
 */
#include "console_script.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace corvane::webview {
namespace {

// Gives two digits per byte, so 16 bytes make 32 characters; more than 64 bytes is a caller's
// mistake and throws.
std::string randomHex(std::size_t bytes) {
    std::array<std::uint8_t, 64> buffer{};
    if (bytes > buffer.size()) throw std::logic_error("too many random bytes asked for");
    std::size_t filled = 0;
    while (filled < bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest from where the last call stopped.
        const ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("no random bytes for the console secret: ") +
                                     std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t index = 0; index < bytes; ++index) {
        // High half first: the byte 0xA7 becomes "a7".
        text.push_back(kDigits[buffer[index] >> 4]);
        text.push_back(kDigits[buffer[index] & 0xF]);
    }
    return text;
}

// Compares without stopping at the first difference, so a page cannot time
// its way to the secret.
bool sameSecret(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    // Each differing bit is gathered with OR, so this stays 0 only when all pairs of characters
    // match.
    unsigned char difference = 0;
    for (std::size_t index = 0; index < left.size(); ++index)
        difference |= static_cast<unsigned char>(left[index] ^ right[index]);
    return difference == 0;
}

// @SECRET@ is replaced by the view's secret. The handler and its
// postMessage are taken before any page script runs; the wrappers call the
// original console method afterwards, so the page's console still works.
constexpr std::string_view kScriptTemplate = R"JS((() => {
  const secret = "@SECRET@";
  const handler = window.webkit.messageHandlers.@HANDLER@;
  const post = handler.postMessage.bind(handler);
  const show = (value) => {
    if (typeof value === "string") return value;
    if (value instanceof Error) return String(value);
    try {
      const json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch (error) {}
    return String(value);
  };
  for (const method of ["debug", "error", "info", "log", "warn"]) {
    const original = console[method];
    console[method] = function (...values) {
      try {
        post({ secret, method, message: values.map(show).join(" ") });
      } catch (error) {}
      return original.apply(this, values);
    };
  }
})();)JS";

// Replaces the first occurrence only, so each marker may stand just once in the template; a marker
// that is not found throws, rather than letting a script without its secret or handler out.
std::string replaced(std::string text, std::string_view marker, std::string_view value) {
    const auto at = text.find(marker);
    if (at == std::string::npos) throw std::logic_error("the console script lost a marker");
    text.replace(at, marker.size(), value);
    return text;
}

}  // namespace

std::optional<ConsoleMessageLevel> consoleLevelOfMethod(std::string_view method) {
    if (method == "debug") return ConsoleMessageLevel::debug;
    if (method == "error") return ConsoleMessageLevel::error;
    if (method == "info") return ConsoleMessageLevel::info;
    if (method == "log") return ConsoleMessageLevel::log;
    if (method == "warn") return ConsoleMessageLevel::warning;
    return std::nullopt;
}

ConsoleScript::ConsoleScript() : secret_(randomHex(16)) {}

std::string ConsoleScript::source() const {
    return replaced(replaced(std::string(kScriptTemplate), "@SECRET@", secret_), "@HANDLER@",
                    kHandlerName);
}

std::optional<ConsoleMessage> ConsoleScript::accept(std::string_view secret,
                                                    std::string_view method,
                                                    std::string text) const {
    // The secret is checked before the method name is looked at, and both refusals give the same
    // empty result.
    if (!sameSecret(secret, secret_)) return std::nullopt;
    const auto level = consoleLevelOfMethod(method);
    if (!level) return std::nullopt;
    return ConsoleMessage{*level, std::move(text)};
}

}  // namespace corvane::webview
