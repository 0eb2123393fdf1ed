/*
 * Turns the build's text literals into typed settings: the two getters without parameters hand
 * their constants to derivation functions that tests can also call with other text. Nothing is
 * cached, so each call derives the value anew.
 */
#include "tavo_generated.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/strict_base64.h"
#include "tavo_generated_values.h"

namespace corvane::shell::tavo_generated {

bool hideWindowFlagFromText(const std::string& literal) {
    std::string lowered = literal;
    // `std::tolower` is undefined for most negative values, so each character passes as unsigned.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char character) {
        return static_cast<char>(std::tolower(character));
    });
    return lowered == "true";
}

client::BootScreenOptions bootScreenOptionsFromBase64(const std::string& base64) {
    const auto text = common::decodeStrictBase64(base64);
    if (!text) throw std::runtime_error("the boot screen options are not Base64 text");
    nlohmann::json options;
    try {
        // nlohmann checks the UTF-8 of every text while it parses.
        options = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::parse_error& error) {
        throw std::runtime_error(std::string("the boot screen options are not UTF-8 JSON: ") +
                                 error.what());
    }
    // Valid JSON can still be a list or a number; `[1]` parses and is turned away here.
    if (!options.is_object())
        throw std::runtime_error("the boot screen options are not a JSON object");
    return client::BootScreenOptions(std::move(options));
}

bool hideWindowOnStart() { return hideWindowFlagFromText(kHideWindowOnStartLiteral); }

client::BootScreenOptions bootScreenOptions() {
    return bootScreenOptionsFromBase64(kBootScreenOptionsBase64);
}

}  // namespace corvane::shell::tavo_generated
