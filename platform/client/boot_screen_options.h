#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::client {

// The boot screen's options: a JSON object of option names to values, as the
// build configuration carries them. Readers never fail: a value of the wrong
// kind counts as absent.
class BootScreenOptions {
  public:
    enum class Brightness { light, dark };

    BootScreenOptions() = default;
    // A value that is not a JSON object gives no options.
    explicit BootScreenOptions(nlohmann::json values);

    // A whole number: an integer unchanged, a real number truncated toward
    // zero, a text parsed as a decimal integer; anything else, a number out
    // of range, or a missing key, is 0.
    long long wholeNumber(std::string_view name) const;

    // A text option; absent when missing or not a text.
    std::optional<std::string> text(std::string_view name) const;

    // "theme_mode" "dark" or "light" in any case decides; otherwise the
    // system's brightness does.
    Brightness brightness(Brightness systemBrightness) const;

    // The colour option `name` + "_dark" or "_light" for `brightness`, as
    // the text the option holds (a colour in the client's notation).
    std::optional<std::string> colour(std::string_view name, Brightness brightness) const;

    const nlohmann::json& values() const { return values_; }

  private:
    const nlohmann::json* find(std::string_view name) const;

    // Always an object.
    nlohmann::json values_ = nlohmann::json::object();
};

// The same reading rule for any JSON value: the boot overlay's
// "fade_out_duration" and the boot screen's "spinner_size" use it.
long long wholeNumberOf(const nlohmann::json& value);

}  // namespace corvane::client
