#include "tavo_generated.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "tavo_generated_values.h"

namespace corvane::shell::tavo_generated {
namespace {

std::string decodeBase64(const std::string& text) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0)
        throw std::runtime_error("the boot screen options are not Base64 text");
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t index = 0; index + padding < text.size(); ++index) {
        const auto value = alphabet.find(text[index]);
        if (value == std::string_view::npos)
            throw std::runtime_error("the boot screen options are not Base64 text");
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace

bool hideWindowFlagFromText(const std::string& literal) {
    std::string lowered = literal;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char character) {
        return static_cast<char>(std::tolower(character));
    });
    return lowered == "true";
}

client::BootScreenOptions bootScreenOptionsFromBase64(const std::string& base64) {
    nlohmann::json options;
    try {
        // nlohmann checks the UTF-8 of every text while it parses.
        options = nlohmann::json::parse(decodeBase64(base64));
    } catch (const nlohmann::json::parse_error& error) {
        throw std::runtime_error(std::string("the boot screen options are not UTF-8 JSON: ") +
                                 error.what());
    }
    if (!options.is_object())
        throw std::runtime_error("the boot screen options are not a JSON object");
    return client::BootScreenOptions(std::move(options));
}

bool hideWindowOnStart() { return hideWindowFlagFromText(kHideWindowOnStartLiteral); }

client::BootScreenOptions bootScreenOptions() {
    return bootScreenOptionsFromBase64(kBootScreenOptionsBase64);
}

}  // namespace corvane::shell::tavo_generated
