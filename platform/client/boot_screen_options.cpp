/*
 * Reads loosely typed JSON options as whole numbers, texts, a brightness and colour texts, without
 * reporting errors. The named readers go through find(), which gives null for a missing key, and
 * then test the value's kind before converting it. colour() takes a brightness, such as the one
 * brightness() settles on, to pick the dark or light variant of an option.
 */
#include "boot_screen_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace corvane::client {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char character) {
        return static_cast<char>(std::tolower(character));
    });
    return text;
}

// Decimal digits with an optional sign, surrounded by optional white space.
long long parseWholeNumber(const std::string& text) {
    auto isSpace = [](unsigned char character) { return std::isspace(character) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), isSpace).base();
    if (begin == end) return 0;
    const char* first = &*begin;
    const char* last = first + (end - begin);
    // std::from_chars accepts a minus sign but no plus, so a plus is skipped by hand: " +42 " is
    // read as 42.
    if (*first == '+') ++first;
    long long value = 0;
    auto [stop, error] = std::from_chars(first, last, value);
    // The whole text must be used up: "12px" stops early and gives 0, as does a value too large
    // for long long.
    if (error != std::errc() || stop != last) return 0;
    return value;
}

}  // namespace

long long wholeNumberOf(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // is_number_integer() is also true for unsigned values, and those above the long long
        // maximum would not survive the conversion, so they give 0.
        if (value.is_number_unsigned()) {
            const auto number = value.get<unsigned long long>();
            return number > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                       ? 0
                       : static_cast<long long>(number);
        }
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // Outside this range the conversion would be undefined.
        if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18) return 0;
        return static_cast<long long>(number);
    }
    if (value.is_string()) return parseWholeNumber(value.get<std::string>());
    return 0;
}

BootScreenOptions::BootScreenOptions(nlohmann::json values) {
    // Anything else leaves the empty object in place, so find() has an object to search.
    if (values.is_object()) values_ = std::move(values);
}

const nlohmann::json* BootScreenOptions::find(std::string_view name) const {
    auto found = values_.find(std::string(name));
    return found == values_.end() ? nullptr : &*found;
}

long long BootScreenOptions::wholeNumber(std::string_view name) const {
    const auto* value = find(name);
    return value == nullptr ? 0 : wholeNumberOf(*value);
}

std::optional<std::string> BootScreenOptions::text(std::string_view name) const {
    const auto* value = find(name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

BootScreenOptions::Brightness BootScreenOptions::brightness(Brightness systemBrightness) const {
    const auto mode = text("theme_mode");
    if (!mode) return systemBrightness;
    const auto lowered = lowerCase(*mode);
    if (lowered == "dark") return Brightness::dark;
    if (lowered == "light") return Brightness::light;
    return systemBrightness;
}

std::optional<std::string> BootScreenOptions::colour(std::string_view name,
                                                     Brightness brightness) const {
    std::string key(name);
    // With name "bg" and dark brightness the key is "bg_dark"; neither the plain name nor the
    // other variant is tried.
    key += brightness == Brightness::dark ? "_dark" : "_light";
    return text(key);
}

}  // namespace corvane::client
