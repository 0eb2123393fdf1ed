/*
 * Converts between CSS colour text and components from 0 to 1, with GDK doing the parsing.
 */
#include "colour.h"

#include <gdk/gdk.h>

#include <cmath>

namespace corvane::client {

std::optional<Colour> parseColour(const std::string& text) {
    GdkRGBA parsed;
    if (text.empty() || !gdk_rgba_parse(&parsed, text.c_str())) return std::nullopt;
    return Colour{parsed.red, parsed.green, parsed.blue, parsed.alpha};
}

std::string cssText(const Colour& colour) {
    auto channel = [](double value) {
        // Rounds to the nearest step: 0.5 * 255 is 127.5 and gives 128, where a plain cast would
        // give 127.
        return std::to_string(static_cast<int>(std::lround(value * 255)));
    };
    return "rgba(" + channel(colour.red) + "," + channel(colour.green) + "," +
           channel(colour.blue) + "," + std::to_string(colour.alpha) + ")";
}

}  // namespace corvane::client
